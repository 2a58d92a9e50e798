// A fresh look at the disk under a Windows-form path, for the answers that
// must not rest on what the OS layer keeps (its folder listings, the "missing"
// answers kept from them, its descriptors of the current directory's
// folders): a save file is never taken for missing, and then written over, on
// their word alone. Each look costs a few system calls, so it is only asked
// where a kept answer says "missing".
#pragma once

#include <sys/types.h>

#include <cstddef>

// The folder holding the last name of a Windows-form path, found afresh: a
// relative path from the process's current directory as it stands now
// (AT_FDCWD), "C:\..." or "\..." from "/". Each name is converted from CP932
// and looked up in its folder as the folder stands: the entry of exactly that
// name, else the first (in byte order) of a listing read now that equals it but
// for ASCII case; a folder of the current directory's path, met on the way up
// or down from "/", is its own whatever the case (never a twin beside it).
// "." and ".." are taken as the OS layer takes them. The last
// name's host name goes to leaf: the entry found, else the name converted
// (nothing of that name is there). 0 with *folder open (O_RDONLY |
// O_DIRECTORY); -1 with errno set: ENOENT or ENOTDIR when a folder on the way
// is not there (also a name that does not convert, such as a stand-in of the
// current directory's form, or another drive), ENAMETOOLONG, EACCES ...
int OsOpenParentOnDisk(const char* path, int* folder, char* leaf, size_t leafSize);

// OsOpenParentFolder, with the fresh look deciding wherever the layer's answer
// is "missing": when the layer finds no folder (ENOENT, ENOTDIR), or finds one
// without the last name in it, the fresh look's folder and leaf are given if
// it finds the folder (for a missing folder) or the name (for a missing name).
// Else the layer's answer stands. Results and errors as OsOpenParentFolder's.
int OsOpenParentChecked(const char* path, int* folder, char* leaf, size_t leafSize);

// The plain file at a Windows-form path opened by OsOpenPlainAt with `flags`
// in OsOpenParentOnDisk's folder, under its leaf: for an open the layer
// answered "missing". With O_CREAT it is made where the fresh look finds
// nothing. The descriptor, or -1 with errno set.
int OsOpenPlainOnDisk(const char* path, int flags, mode_t mode);

// Whether a file or folder stands at a Windows-form path (links followed), by
// OsOpenParentChecked: 1 there, 0 not there (its folder or the name is
// missing on the disk too), -1 when that cannot be told (a folder that may not
// be searched, a path too long, a link loop ...).
int OsExistsChecked(const char* path);
