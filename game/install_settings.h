// Settings of the installation, fixed when the game is built (CMake cache).
#pragma once

// The key text the shipped data archives were made with.
extern const char* const ArchiveKeyString;
