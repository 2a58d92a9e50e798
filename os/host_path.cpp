// Windows-form paths to host paths: the plan and the walk. What the walk
// keeps of the disk is in os/kept_listings.cpp and os/kept_answers.cpp.
#include "os/host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/current_directory.h"
#include "os/helpers.h"
#include "os/kept_answers.h"
#include "os/kept_listings.h"
#include "os/long_path.h"
#include "os/os.h"
#include "os/sjis_conversion.h"
#include "os/system_calls.h"

namespace {

// Equal but for ASCII case, Shift-JIS pairs compared whole.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<uint8_t>(a[i]);
    if (IsSjisLeadByte(x) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (LowerAsciiByte(x) != LowerAsciiByte(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

std::string LastNameOf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// A name from the path on its way to the disk, in UTF-8. Its first Fixed bytes
// are a real name given out in the current directory's form, which must match
// exactly; the rest matches ignoring ASCII case.
struct Component {
  std::string Name;
  size_t Fixed;
};

// --- The plan -----------------------------------------------------------------
// Where a Windows-form path leads: a host folder known without looking at the
// disk (kept open), and the names still to be matched below it.
struct Plan {
  const std::string* Base = nullptr;  // its host path: the form's, or Own
  std::string Own;
  std::string Key;  // names the base among kept listings: short for the form's folders
  int Folder = -1;
  bool Owned = false;
  std::vector<Component> Parts;
  Plan() = default;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  ~Plan() {
    if (Owned) close(Folder);
  }
};

// The base at the folder of form part `index` (-1: the folder holding the first).
void BaseAtPart(const CurrentDirectoryForm& form, long index, Plan& plan) {
  // Listings are dropped with the form, so its parts' numbers name their
  // folders as long as they are kept, without comparing long host paths.
  plan.Key = "#" + std::to_string(index);
  if (index < 0) {
    plan.Base = &form.OuterHost;
    plan.Folder = form.Outer >= 0 ? form.Outer : RootFolder();
  } else {
    plan.Base = &form.Parts[static_cast<size_t>(index)].Host;
    plan.Folder = form.Parts[static_cast<size_t>(index)].Folder;
  }
}

// The base at the folder holding the folder a stand-in stands for: through
// the form when the stand-in is one of its parts (the current form's
// stand-ins are never given to another folder while it stands), else opened
// from the root.
int BaseAtParentOf(const CurrentDirectoryForm& form, std::string_view standIn, const std::string& host, Plan& plan) {
  for (size_t i = 0; i < form.Parts.size(); ++i) {
    if (form.Parts[i].Windows == standIn) {
      BaseAtPart(form, static_cast<long>(i) - 1, plan);
      return 0;
    }
  }
  plan.Own = ParentOf(host);
  plan.Base = &plan.Own;
  plan.Key = plan.Own;
  plan.Folder = OpenHostFolder(plan.Own, true);
  plan.Owned = plan.Folder >= 0;
  return plan.Folder >= 0 ? 0 : -1;
}

// A Shift-JIS name as a component; -1 with errno when it cannot be one.
int ComponentOf(std::string_view sjis, const std::string& fixed, Component& part) {
  std::string converted;
  if (SjisToUtf8(sjis.data(), sjis.size(), converted) != 0) {
    errno = ENOENT;
    return -1;
  }
  part = {fixed + converted, fixed.size()};
  if (part.Name.empty() || part.Name.find('/') != std::string::npos || part.Name == "." || part.Name == "..") {
    errno = ENOENT;
    return -1;
  }
  if (part.Name.size() > NAME_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// The Windows components are taken lexically first ("." dropped, ".." removing
// the one before, as Windows does), with the current directory's form in front
// of a relative path. The longest run of them that names the current directory
// whatever the case then leads to its real folders, so a folder beside it that
// differs only in case is never taken for it; a stand-in leads to its folder.
// Only the rest is matched on the disk.
int PlanOf(const char* path, const CurrentDirectoryForm& form, Plan& plan) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  size_t at = 0;
  bool fromRoot = false;
  if (IsAsciiLetterByte(bytes[0]) && bytes[1] == ':') {
    if (LowerAsciiByte(bytes[0]) != 'c') {  // only the drive C exists
      errno = ENOENT;
      return -1;
    }
    at = 2;
    fromRoot = IsPathSeparator(bytes[at]);  // "C:name" is relative to the current directory
  } else {
    fromRoot = IsPathSeparator(bytes[0]);
  }

  // Views into the form and the path, both stable for the call; the first
  // `kept` are the form's own parts.
  std::vector<std::string_view> names;
  size_t kept = 0;
  if (!fromRoot) {
    for (const FormPart& part : form.Parts) names.push_back(part.Windows);
    kept = names.size();
  }
  // Split on either separator, never on the second byte of a pair.
  while (bytes[at] != '\0') {
    while (IsPathSeparator(bytes[at])) ++at;
    size_t start = at;
    while (bytes[at] != '\0' && !IsPathSeparator(bytes[at])) {
      if (IsSjisLeadByte(bytes[at]) && bytes[at + 1] != '\0') ++at;
      ++at;
    }
    std::string_view name(path + start, at - start);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();  // ".." at the root stays there
      kept = std::min(kept, names.size());
      continue;
    }
    names.push_back(name);
  }

  size_t known = kept;
  while (known < names.size() && known < form.Parts.size() && SameIgnoringCase(names[known], form.Parts[known].Windows)) {
    ++known;
  }
  if (known > 0) {
    BaseAtPart(form, static_cast<long>(known) - 1, plan);
  } else {
    plan.Own.assign(1, '/');
    plan.Base = &plan.Own;
    plan.Key = plan.Own;
    plan.Folder = RootFolder();
  }
  plan.Parts.clear();
  size_t next = known;
  // The deepest stand-in at its place leads to its folder's parent, with the
  // folder's own name fixed.
  for (size_t i = names.size(); i-- > known;) {
    const StandIn* standIn = nullptr;
    int kind = StandInOf(names[i], &standIn);
    if (kind < 0) {
      errno = ENOENT;
      return -1;
    }
    if (kind == 0) continue;
    std::string parent = "C:";
    for (size_t j = 0; j < i; ++j) {
      parent += '\\';
      parent += names[j];
    }
    if (UpperSjis(parent) != standIn->Parent) {
      errno = ENOENT;
      return -1;
    }
    const std::string& folder = standIn->Host;
    if (plan.Owned) close(plan.Folder);
    plan.Owned = false;
    if (BaseAtParentOf(form, names[i].substr(0, STAND_IN_SIZE), folder, plan) != 0) return -1;
    Component part;
    if (names[i].size() == STAND_IN_SIZE) {
      part = {LastNameOf(folder), LastNameOf(folder).size()};
    } else if (ComponentOf(names[i].substr(STAND_IN_SIZE), LastNameOf(folder), part) != 0) {
      return -1;
    }
    plan.Parts.push_back(part);
    next = i + 1;
    break;
  }
  if (next == known && known < names.size() && known < form.Parts.size()) {
    // A folder of the current directory with more after its name ("GAME.dat"
    // beside the folder "game"): that folder's real name, then the rest.
    const std::string& given = form.Parts[known].Windows;
    if (names[known].size() > given.size() && SameIgnoringCase(names[known].substr(0, given.size()), given)) {
      const std::string& host = form.Parts[known].Host;
      BaseAtPart(form, static_cast<long>(known) - 1, plan);
      Component part;
      if (ComponentOf(names[known].substr(given.size()), LastNameOf(host), part) != 0) return -1;
      plan.Parts.push_back(part);
      next = known + 1;
    }
  }
  for (size_t i = next; i < names.size(); ++i) {
    if (StandInOf(names[i], nullptr) != 0) {
      errno = ENOENT;
      return -1;
    }
    Component part;
    if (ComponentOf(names[i], std::string(), part) != 0) return -1;
    plan.Parts.push_back(part);
  }
  if (plan.Folder < 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

// --- The walk -----------------------------------------------------------------
// The host names of the plan's parts. Quick: from listings current without a
// look at the disk, the names as written elsewhere (`guessed`); 1 when a
// current listing shows a name is not there. Full: every folder on the way
// listed (or checked), -1 with errno when a name is missing (a missing leaf is
// allowed with newLeaf: its folder must exist).
struct Guesses {
  bool Any = false;
  bool Leaf = false;
  // The listings a quick walk took its answers from, in order (the first few).
  const KeptListing* Used[KEPT_ANSWER_LISTINGS] = {};
  size_t UsedCount = 0;
  bool NotKeepable = false;  // one of them is checked by its times, or more were used
};

int NamesOf(const Plan& plan, bool newLeaf, bool full, std::vector<std::string>& names, Guesses& guesses) {
  names.assign(plan.Parts.size(), std::string());
  std::string key = plan.Key;
  std::string parentKey;
  std::string rel;
  guesses = {};
  for (size_t i = 0; i < plan.Parts.size(); ++i) {
    const Component& part = plan.Parts[i];
    const bool leaf = i + 1 == plan.Parts.size();
    // A base opened by its host path for the moment may lead to another
    // folder by the next: its listings are checked by their times.
    const KeptListing* listing = full ? ReadKeptListing(plan.Folder, !plan.Owned, rel, key, i == 0 ? nullptr : &parentKey)
                                      : CurrentKeptListing(key);
    std::string& name = names[i];
    int match;
    if (listing != nullptr) {
      if (!full) {
        if (listing->Watch < 0 || guesses.UsedCount == KEPT_ANSWER_LISTINGS) guesses.NotKeepable = true;
        if (guesses.UsedCount < KEPT_ANSWER_LISTINGS) guesses.Used[guesses.UsedCount++] = listing;
      }
      match = MatchInKeptListing(*listing, part.Name, part.Fixed, name);
    } else if (!full) {
      name = part.Name;
      guesses.Any = true;
      guesses.Leaf = leaf;
      match = 0;
    } else {
      // A folder that cannot be listed: the exact name, when it is there.
      AtPath at;
      struct stat info;
      const std::string named = rel.empty() ? part.Name : rel + "/" + part.Name;
      match = Anchor(plan.Folder, named, at) == 0 && fstatat(at.Folder, at.Rest.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
      if (match == 0) name = part.Name;
    }
    if (match != 0) {
      // A listed folder is a folder; one that cannot be listed said ENOENT
      // for the name only when it is a folder that lacks it.
      if (!(leaf && newLeaf) || (match < 0 && errno != ENOENT)) {
        if (match > 0) errno = ENOENT;
        return full || match < 0 ? -1 : 1;
      }
      name = part.Name;
    }
    if (full) parentKey = key;
    key = Join(key, name);
    rel = rel.empty() ? name : rel + "/" + name;
  }
  return 0;
}

std::string RelativeOf(const std::vector<std::string>& names, size_t count) {
  std::string rel;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) rel += '/';
    rel += names[i];
  }
  return rel;
}

// The takes whose last name need not exist yet.
bool TakesNewLeaf(PathTake take) {
  return take == PathTake::NewLeaf || take == PathTake::CreatePlain || take == PathTake::OpenParent;
}

// Does what the request asks with the names found. A guessed leaf that a
// NewLeaf-kind request must not take blindly is first looked for: missing,
// the caller walks in full to find it written in another case.
int Take(const Plan& plan, const std::vector<std::string>& names, bool leafGuessed, PathRequest& request) {
  const std::string rel = RelativeOf(names, names.size());
  AtPath at;
  if (Anchor(plan.Folder, rel, at) != 0) return -1;
  struct stat info;
  const bool newLeaf = TakesNewLeaf(request.Take);
  if (newLeaf && (names.empty() || leafGuessed) && fstatat(at.Folder, at.Rest.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return -1;
  }
  switch (request.Take) {
    case PathTake::Stat:
      return fstatat(at.Folder, at.Rest.c_str(), &info, 0);
    case PathTake::NewLeaf:
      return 0;
    case PathTake::OpenPlain:
    case PathTake::CreatePlain: {
      const int flags = request.Flags | (request.Take == PathTake::CreatePlain ? O_CREAT : 0);
      request.Descriptor = OsOpenPlainAt(at.Folder, at.Rest.c_str(), flags, 0666, &request.Size);
      return request.Descriptor >= 0 ? 0 : -1;
    }
    case PathTake::OpenFolder:
      request.Descriptor = openat(at.Folder, at.Rest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      return request.Descriptor >= 0 ? 0 : -1;
    case PathTake::OpenParent: {
      std::string host = *plan.Base;
      for (const std::string& name : names) host = Join(host, name);
      if (host == "/") {
        errno = EISDIR;
        return -1;
      }
      const std::string leaf = LastNameOf(host);
      if (leaf.size() + 1 > request.LeafSize) {
        errno = ENAMETOOLONG;
        return -1;
      }
      int folder = -1;
      if (names.empty()) {
        folder = OpenHostFolder(ParentOf(host), false);
      } else {
        AtPath parent;
        if (Anchor(plan.Folder, RelativeOf(names, names.size() - 1), parent) != 0) return -1;
        folder = openat(parent.Folder, parent.Rest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }
      if (folder < 0) return -1;
      memcpy(request.Leaf, leaf.c_str(), leaf.size() + 1);
      request.Descriptor = folder;
      return 0;
    }
  }
  return -1;
}

// The host path found, when the request asks for it; 0.
int GiveHost(const Plan& plan, const std::vector<std::string>& names, PathRequest& request) {
  if (request.Host != nullptr) *request.Host = names.empty() ? *plan.Base : Join(*plan.Base, RelativeOf(names, names.size()));
  return 0;
}

}  // namespace

int OpenHostFolder(const std::string& host, bool pathOnly) {
  const int root = RootFolder();
  if (root < 0) return -1;
  AtPath at;
  if (Anchor(root, host.size() > 1 ? host.substr(1) : std::string(), at) != 0) return -1;
  return openat(at.Folder, at.Rest.c_str(), (pathOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC);
}

int ResolveWindowsPath(const char* path, PathRequest& request) {
  std::lock_guard<std::mutex> lock(OsPathLock());
  const CurrentDirectoryForm* form = CheckedCurrentForm();
  if (form == nullptr) return -1;
  RefreshKeptListings(form->Generation);
  const bool newLeaf = TakesNewLeaf(request.Take);
  const std::string_view whole = path != nullptr ? std::string_view(path) : std::string_view();
  const size_t hash = newLeaf ? 0 : KeptAnswerHash(whole);
  if (!newLeaf && KnownMissing(whole, hash)) {
    errno = ENOENT;
    return -1;
  }
  Plan plan;
  if (PlanOf(path, *form, plan) != 0) return -1;

  // Listings kept and current answer at once; the names as written are tried
  // with one look at the disk, and listing folders only when that finds nothing.
  std::vector<std::string> names;
  Guesses guesses;
  int quick = NamesOf(plan, newLeaf, false, names, guesses);
  // Planned without a look at the disk and answered by listings that events
  // keep current (one checked by its times holds for its batch only).
  if (quick > 0 && !guesses.Any && !guesses.NotKeepable && !newLeaf && !plan.Owned) {
    KeepMissing(whole, hash, guesses.Used, guesses.UsedCount);
  }
  if (quick < 0 || (quick > 0 && !guesses.Any)) return -1;
  if (quick == 0) {
    if (Take(plan, names, guesses.Leaf, request) == 0) return GiveHost(plan, names, request);
    if (!guesses.Any || (errno != ENOENT && errno != ENOTDIR)) return -1;
  }
  if (NamesOf(plan, newLeaf, true, names, guesses) != 0) return -1;
  if (Take(plan, names, false, request) != 0) return -1;
  return GiveHost(plan, names, request);
}
