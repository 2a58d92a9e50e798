// Places of a name in a recorded call list, for tests of what runs before what.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace test_support {

// The first or last place of the name, or -1.
inline int IndexOf(const std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

inline int LastIndexOf(const std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.rbegin(), names.rend(), name);
  return it == names.rend() ? -1 : static_cast<int>(names.rend() - it) - 1;
}

}  // namespace test_support
