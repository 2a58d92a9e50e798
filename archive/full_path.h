// Full paths: every open by name passes through MakeFullPath, which makes an
// absolute, upper-cased, backslash-separated path from the caller's one:
//   "\x"      from the root of the current directory's drive: C:\X
//   "c:x"     from the root of drive C (not that drive's own current folder)
//   "x"       from the current directory
// Components are separated by "\" or "/"; "." is dropped and ".." removes the
// last component (at the root it stays there), except as the last component,
// which is appended as it is. ASCII a-z is upper-cased; a Shift-JIS pair is
// copied whole and its second byte is never a separator, even 0x5C. Only the
// backslash counts right after "c:" or at the start: "/x" and "c:/x" begin with
// an empty component.
#pragma once

constexpr int FULL_PATH_SIZE = 256;

// 0 with the full path in out (FULL_PATH_SIZE bytes), or -1: an empty
// component (two separators in a row, or one where a component must begin),
// a result or component of 256 bytes or more, or a current directory that is
// not in drive form or does not fit 260 bytes. On -1 out holds what was built
// so far. A null path gives the upper-cased current directory itself.
int MakeFullPath(const char* path, char* out);
