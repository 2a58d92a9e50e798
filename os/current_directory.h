// The current directory as the program sees it: a drive form ("C:\games\run")
// made once per change of the directory, in time linear in its host path,
// with a kept descriptor of the folder behind each of its parts; and the
// stand-in names that form gives out where a folder's own name will not do.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Guards the form, the stand-ins and the kept listings: the OS layer is also
// called outside the kit's lock.
std::mutex& OsPathLock();

// One Windows component of the form (a name, or a stand-in) and the host
// folder it leads to, kept open (O_PATH) so that paths under it are resolved
// from it rather than from "/".
struct FormPart {
  std::string Windows;
  std::string Host;
  int Folder;
};

struct CurrentDirectoryForm {
  std::string Windows;  // "C:\..." ("C:\" for the root)
  std::vector<FormPart> Parts;
  int Outer = -1;  // the folder holding the first part (the root without a run)
  std::string OuterHost;
  dev_t Device = 0;  // the current directory's identity when the form was made
  ino_t Inode = 0;
  uint64_t Generation = 0;  // counts the forms made
};

// The form of the current directory, under OsPathLock. The directory is
// looked at with one stat (once per batch); the form is made again only when
// that shows another folder. A folder above renamed meanwhile leaves the form
// as it was given out, still leading to the same folders. Null when the
// current directory cannot be had.
const CurrentDirectoryForm* CheckedCurrentForm();
// A change of the current directory made here: the next look checks it, also
// within the batch.
void ForgetCurrentDirectoryCheck();
// The kept descriptor of "/", or -1.
int RootFolder();

// Batches (OsBeginPathBatch): one moment, in which the current directory is
// checked once and each kept listing at most once. 0 outside a batch.
uint64_t PathBatchId();
// Whether the look that `mark` records was made in the current batch; when
// not, the mark is set to it (the caller then looks). Always false outside one.
bool LookedInThisBatch(uint64_t* mark);

// A stand-in stands for one host folder (or a run of the outermost ones) at
// its place in the form it was given out in; followed by more bytes, for the
// folder's last name followed by them.
constexpr size_t STAND_IN_SIZE = 10;

struct StandIn {
  uint32_t Number;     // 0: slot unused
  std::string Host;    // the folder, an absolute host path
  std::string Parent;  // the Windows form before it, upper-cased ("C:\GAMES")
  uint64_t LastUse;
};

// 1 with the slot when the Shift-JIS component begins with a stand-in given
// out; -1 when it begins with one that is not (or no longer); 0 when it has none.
int StandInOf(std::string_view component, const StandIn** found);

// ASCII a-z upper-cased, Shift-JIS pairs stepped over.
std::string UpperSjis(std::string_view text);
