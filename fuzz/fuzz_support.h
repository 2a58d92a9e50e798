// Pieces the fuzz targets share: a private scratch folder, whole files written
// into it, one-member data archives made with the packer's writer, and a line
// splitter written straight from the line reader's rules, to check the kit's
// one against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The host path of a scratch folder made once per process under /tmp.
const std::string& FuzzScratchFolder();
// Makes the host folder and its parents; aborts when it cannot.
void FuzzMakeFolder(const std::string& hostPath);
// Writes the whole file (replacing it); aborts when it cannot.
void FuzzWriteFile(const std::string& hostPath, const uint8_t* data, size_t size);
// Changes the current directory; aborts when it cannot.
void FuzzChangeDir(const std::string& hostPath);

// A scrambled archive holding the one file memberPath (folders separated by
// "/"). compress asks the writer to compress it where that is shorter.
std::vector<uint8_t> FuzzPackOne(const std::string& memberPath, const std::string& bytes, bool compress,
                                 const char* keyString);

// The lines the kit's line reader gives for the whole file read with a buffer
// of bufferSize bytes (2 or more): each as the bytes the reader puts before
// the NUL it adds, so its size is the reader's result.
std::vector<std::string> ReferenceLines(const uint8_t* data, size_t size, int bufferSize);

// Aborts with the message when the condition is false, so libFuzzer keeps the input.
void FuzzCheck(bool condition, const char* message);
