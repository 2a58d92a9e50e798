// Answers kept from the kept listings: a path found missing stays missing,
// without a walk, for as long as no kept listing has changed.
#pragma once

#include <cstddef>
#include <string_view>

#include "os/kept_listings.h"

// The listings one answer may rest on.
constexpr size_t KEPT_ANSWER_LISTINGS = 4;

size_t KeptAnswerHash(std::string_view path);

// True when the path was found missing under the listings as they stand.
bool KnownMissing(std::string_view path, size_t hash);

// Keeps that the path is missing, as the watched listings `used` answered.
void KeepMissing(std::string_view path, size_t hash, const KeptListing* const* used, size_t count);
