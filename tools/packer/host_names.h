// Host names (UTF-8) as the archive's names (Shift-JIS): a name packs only
// when its Shift-JIS form converts back to it, since the game, given the name
// in Shift-JIS, looks for what that converts to.
#pragma once

#include <string>

// The Shift-JIS form of one name (a file's or a folder's, no separator), or
// -1 and *why: a backslash, which is a folder separator inside the archive; no
// Shift-JIS form; or one that converts back to another name. In that last
// case *why names the name the form converts back to, where that one would
// pack ("x～y" for "x〜y": CP932 takes U+301C for U+FF5E), and so does
// *lookAlike when given; it is empty where there is none.
int PackableName(const std::string& utf8, std::string* sjis, std::string* why, std::string* lookAlike = nullptr);
// Shift-JIS to UTF-8 where it converts, and where it does not, unchanged.
std::string HostText(const std::string& sjis);
