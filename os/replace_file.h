// Replacing a small file's whole contents so that a crash, a kill or a power
// cut at any moment leaves either the old bytes or the new ones, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes `count` bytes as the whole new contents of the file at a Windows-form
// path (its folder must exist). The bytes go to a staging file of a unique name
// beside the file, made by exclusive create; they are written in full, flushed
// to the disk, renamed over the file, and the folder is flushed. Staging files
// left by killed writes are removed on the way; nothing else of any name is
// touched. A symbolic link is written through to its target and stays a link.
// The file, when there, is opened for writing and locked like a share-mode-0
// open, so a file held open elsewhere or not writable is left as it is. When
// no staging file can be made in the folder for want of permission but the
// file itself can be written, it is overwritten in place and flushed.
// An over-limit write fails instead of raising SIGXFSZ, whoever calls this.
// 0 on success. -1 on failure, with a short reason in `reason` (when given);
// every failure before the rename leaves the file as it was.
int OsReplaceFile(const char* path, const void* bytes, uint32_t count, char* reason, size_t reasonSize);
