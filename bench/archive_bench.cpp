// The archive reader against plain references, each measured in the same run:
//   scrambling            ArchiveKeyXor vs memcpy of as many bytes (1 MiB, 64 MiB)
//   stored member reads   FileOpen/FileRead/FileClose of a stored member vs
//                         fopen/fread/fclose of the same bytes as a loose file,
//                         and beside it one plain pread of as many archive
//                         bytes: the floor for reading before descrambling
//   decompression         ArchiveDecompress vs LZ4's safe decoder and zlib's
//                         inflate, on the data set's members our packer
//                         compresses, each compressed by its own tool
//   data set              every file of the generated data set read through the
//                         file layer from its cached archive vs fopen/fread
// Times are thread CPU time; each figure is the median over interleaved rounds
// (reference and ours alternate within a round).
// Usage: archive_bench [rounds] [scrambling|stored|decompression|dataset]
#include <fcntl.h>
#include <lz4.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/decompress.h"
#include "bench/bench_clock.h"
#include "archive/file_layer.h"
#include "archive/key.h"
#include "os/os.h"
#include "tools/packer/archive_writer.h"

namespace {

namespace fs = std::filesystem;

// The key string handed both to the packer (ScrambleArchiveImage and the pack tool) and to the
// reader through SetArchiveKeyString; the archives read back only while these match.
constexpr const char* KEY = "NupurikaBoxesTurns";
// The data folders: each is packed into its own archive, and DataSetFiles walks them in this
// order.
const char* const FOLDERS[] = {"images", "sounds", "musics", "system"};

// Medians of the reference and of ours over interleaved rounds.
struct Pair {
  // Both fields are medians in seconds of thread CPU time.
  double Reference;
  double Ours;
};

// Each side runs once untimed, then once per round in alternating order, so each vector gets
// exactly `rounds` samples. Median indexes the middle element, so `rounds` must be at least 1;
// main clamps it to that.
Pair Measure(int rounds, const std::function<void()>& reference, const std::function<void()>& ours) {
  std::vector<double> a, b;
  reference();  // warm both: caches, page tables, first-open costs
  ours();
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      // Even rounds run the reference first, odd rounds run ours first. For example, round 0 is
      // reference then ours, round 1 is ours then reference, and round 2 is reference then ours
      // again, so neither side always runs on caches the other warmed.
      const bool referenceTurn = (turn == 0) == (round % 2 == 0);
      double start = ThreadSeconds();
      (referenceTurn ? reference : ours)();
      (referenceTurn ? a : b).push_back(ThreadSeconds() - start);
    }
  }
  return {Median(a), Median(b)};
}

// Whole mebibytes print as MiB and anything else truncates to KiB. For example, 1048576 gives "1
// MiB", 3670016 gives "3584 KiB" and 1000 gives "0 KiB".
std::string Bytes(int64_t n) {
  char text[32];
  if (n >= (1 << 20) && n % (1 << 20) == 0) {
    snprintf(text, sizeof(text), "%lld MiB", static_cast<long long>(n >> 20));
  } else {
    snprintf(text, sizeof(text), "%lld KiB", static_cast<long long>(n >> 10));
  }
  return text;
}

// A linear congruential generator, so the same seed always gives the same bytes. Each byte takes
// the state's top eight bits, because the low bits of such a generator repeat with short periods.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    seed = seed * 1664525 + 1013904223;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True only if the stream is still good after the write; any existing file is truncated first.
bool WriteHost(const fs::path& path, const void* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// A fresh reader with the game's settings, in the folder given.
bool EnterReader(const fs::path& folder) {
  // Changes the process's working folder: the member names opened later are relative to it, and it
  // stays changed until main restores it.
  if (chdir(folder.c_str()) != 0) return false;
  InstallFileFunctions(nullptr);
  // Ending before initialising drops whatever a previous section left in the reader; the extension
  // and key are set only after the fresh Init.
  ArchiveReaderEnd();
  ArchiveReaderInit();
  SetArchiveExtension("dat");
  SetArchiveKeyString(KEY);
  return true;
}

void BenchScrambling(int rounds) {
  printf("scrambling (ArchiveKeyXor) vs memcpy, speed ratio = memcpy time / scrambling time (goal >= 1.0)\n");
  uint8_t key[ARCHIVE_KEY_LENGTH];
  // The key is derived once, outside the timed code, so only the XOR is measured.
  MakeArchiveKey(KEY, key);
  for (size_t size : {size_t{1} << 20, size_t{64} << 20}) {
    // The scrambler works in place on its own buffer, so repeated rounds keep scrambling already
    // scrambled bytes and never touch source or target.
    std::vector<uint8_t> source = Noise(size, 1), target(size), buffer = Noise(size, 2);
    // The 64 MiB case runs a quarter of the rounds but at least 5; with the default 31 rounds that
    // is 7.
    const int n = size > (size_t{8} << 20) ? std::max(5, rounds / 4) : rounds;
    Pair p = Measure(
        n, [&] { memcpy(target.data(), source.data(), size); },
        [&] { ArchiveKeyXor(buffer.data(), static_cast<uint32_t>(size), 5, key); });
    // A speed ratio above 1 means scrambling took less time than the memcpy of as many bytes.
    printf("  %-7s memcpy %8.1f us   scrambling %8.1f us   speed ratio %.2fx\n", Bytes(static_cast<int64_t>(size)).c_str(),
           p.Reference * 1e6, p.Ours * 1e6, p.Reference / p.Ours);
  }
}

void BenchStoredReads(const fs::path& root, int rounds) {
  printf("whole read of a stored member through the file layer vs fopen/fread of the loose file,\n"
         "  time ratio = ours / fread (goal <= 1.2)\n");
  const fs::path folder = root / "stored";
  fs::create_directories(folder / "loose");
  std::vector<PackEntry> entries;
  // Sizes of 1, 2, 4 and 8 MiB; each member's noise is seeded by its own size, so no two members
  // share contents.
  const int64_t sizes[] = {1 << 20, 2 << 20, 4 << 20, 8 << 20};
  for (int64_t size : sizes) {
    std::vector<uint8_t> bytes = Noise(static_cast<size_t>(size), static_cast<uint32_t>(size));
    // For example, 4 << 20 >> 20 = 4 gives "m4.bin".
    std::string name = "m" + std::to_string(size >> 20) + ".bin";
    if (!WriteHost(folder / "loose" / name, bytes.data(), bytes.size())) return;
    entries.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  std::vector<uint8_t> image;
  std::string error;
  if (BuildArchiveImage(entries, PackOptions{3, false}, &image, &error) != 0) {
    printf("  cannot build the archive: %s\n", error.c_str());
    return;
  }
  // Scrambled with the same KEY the reader gets in EnterReader.
  ScrambleArchiveImage(&image, KEY);
  if (!WriteHost(folder / "data.dat", image.data(), image.size()) || !EnterReader(folder)) return;
  // Sized for the largest member (sizes[3], 8 MiB), and shared by every read of every size.
  std::vector<uint8_t> buffer(static_cast<size_t>(sizes[3]));
  for (int64_t size : sizes) {
    const std::string name = "m" + std::to_string(size >> 20) + ".bin";
    const std::string loose = (folder / "loose" / name).string();
    // The archive name "data" (data.dat in this folder), a backslash, then the member name.
    const std::string member = "data\\" + name;
    // Shared by all the lambdas for this size; one failed read in any round suppresses this size's
    // line.
    bool ok = true;
    auto freadLoose = [&] {
      FILE* file = fopen(loose.c_str(), "rb");
      if (file == nullptr || fread(buffer.data(), 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
        ok = false;
      }
      if (file != nullptr) fclose(file);
    };
    Pair p = Measure(
        rounds, freadLoose,
        [&] {
          FileHandle file = FileOpen(member.c_str(), 0, 1);
          // FileRead's returned count must equal the member's full size.
          if (file == 0 || FileRead(buffer.data(), 1, static_cast<int32_t>(size), file) != size) ok = false;
          if (file != 0) FileClose(file);
        });
    // The floor for any read-then-descramble: as many archive bytes by one
    // plain pread, descrambling nothing.
    const std::string archivePath = (folder / "data.dat").string();
    // A second measurement reuses fread of the loose file as its reference, so this ratio compares
    // with the same baseline as the member read.
    Pair plain = Measure(
        rounds, freadLoose,
        [&] {
          int descriptor = open(archivePath.c_str(), O_RDONLY);
          // Reads from offset 0 of the archive file, so these are as many bytes as the member, not
          // the member's own bytes.
          if (descriptor < 0 || pread(descriptor, buffer.data(), static_cast<size_t>(size), 0) != size) ok = false;
          if (descriptor >= 0) close(descriptor);
        });
    if (!ok) {
      printf("  %s: a read failed\n", name.c_str());
      continue;
    }
    printf("  %-7s fread %8.1f us   member %8.1f us   time ratio %.2fx   (plain pread alone %.2fx)\n",
           Bytes(size).c_str(), p.Reference * 1e6, p.Ours * 1e6, p.Ours / p.Reference, plain.Ours / plain.Reference);
  }
  // What the open and close alone cost, read nothing: the part of the above that no size changes.
  const std::string loose = (folder / "loose" / "m1.bin").string();
  // The same pairing with nothing read, using the 1 MiB member and its loose copy.
  Pair openClose = Measure(
      rounds,
      [&] {
        FILE* file = fopen(loose.c_str(), "rb");
        if (file != nullptr) fclose(file);
      },
      [&] {
        FileHandle file = FileOpen("data\\m1.bin", 0, 1);
        if (file != 0) FileClose(file);
      });
  printf("  open and close alone: fopen/fclose %.1f us   member %.1f us\n", openClose.Reference * 1e6,
         openClose.Ours * 1e6);
  // Releases the reader; the next EnterReader ends it again anyway before initialising.
  ArchiveReaderEnd();
}

// The data set: datagen's loose folder, and one archive per data folder packed
// by the real packer.
bool MakeDataSet(const fs::path& root) {
  const std::string loose = (root / "loose").string();
  // The generator's path comes from a build-time macro; the single quotes let the temporary path
  // pass through the shell as one argument. A nonzero exit abandons the data set.
  if (std::system(("'" NUPURIKA_DATAGEN_PATH "' '" + loose + "' > /dev/null").c_str()) != 0) return false;
  fs::create_directories(root / "packed" / "data");
  for (const char* name : FOLDERS) {
    // Produces packed/data/<folder>.dat for each folder, scrambled with KEY.
    std::string command = "'" NUPURIKA_PACK_PATH "' '" + loose + "/data/" + name + "' '" +
                          (root / "packed" / "data").string() + "/" + name + ".dat' '" + KEY + "' > /dev/null";
    if (std::system(command.c_str()) != 0) return false;
  }
  return true;
}

// Sorted so that both sections walk the same files in the same order.
std::vector<fs::path> DataSetFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (const char* name : FOLDERS) {
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root / "loose" / "data" / name)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

void BenchDecompression(const fs::path& root, int rounds) {
  struct Member {
    std::string Data;
    std::vector<uint8_t> Ours, Lz4, Zlib;
  };
  std::vector<Member> members;
  int64_t total = 0;
  for (const fs::path& path : DataSetFiles(root)) {
    Member m;
    m.Data = ReadHost(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(m.Data.data());
    // The packer's own compressor decides which members count; only those it shrinks are
    // benchmarked.
    m.Ours = CompressBlock(bytes, m.Data.size());
    if (m.Ours.size() >= m.Data.size()) continue;  // the packer stores it
    // LZ4 output is sized to its worst-case bound, then trimmed to the size actually written.
    m.Lz4.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(m.Data.size()))));
    int lz4Size = LZ4_compress_default(m.Data.data(), reinterpret_cast<char*>(m.Lz4.data()),
                                       static_cast<int>(m.Data.size()), static_cast<int>(m.Lz4.size()));
    m.Lz4.resize(static_cast<size_t>(lz4Size));
    uLongf zlibSize = compressBound(static_cast<uLong>(m.Data.size()));
    m.Zlib.resize(zlibSize);
    // compress2 replaces zlibSize, which holds the capacity on entry, with the compressed length.
    compress2(m.Zlib.data(), &zlibSize, bytes, static_cast<uLong>(m.Data.size()), Z_DEFAULT_COMPRESSION);
    m.Zlib.resize(zlibSize);
    total += static_cast<int64_t>(m.Data.size());
    members.push_back(std::move(m));
  }
  int64_t ours = 0, lz4 = 0, zlib = 0;
  for (const Member& m : members) {
    ours += static_cast<int64_t>(m.Ours.size());
    lz4 += static_cast<int64_t>(m.Lz4.size());
    zlib += static_cast<int64_t>(m.Zlib.size());
  }
  printf("decompression of the %zu data-set members our packer compresses (%s; compressed: ours %s, LZ4 %s,\n"
         "  zlib %s), speed ratio = reference time / ours (goals: >= 0.2 vs LZ4, >= 3 vs zlib)\n",
         members.size(), Bytes(total).c_str(), Bytes(ours).c_str(), Bytes(lz4).c_str(), Bytes(zlib).c_str());
  // One 16 MiB output buffer is shared by all three decoders, so every member must fit within it.
  std::vector<uint8_t> out(1 << 24);
  bool ok = true;
  auto decodeOurs = [&] {
    for (const Member& m : members) {
      int32_t got = ArchiveDecompress(m.Ours.data(), static_cast<int32_t>(m.Ours.size()), out.data(),
                                      static_cast<int32_t>(m.Data.size()));
      // Each decoder must report exactly the original size for the round to count as correct.
      if (got != static_cast<int32_t>(m.Data.size())) ok = false;
    }
  };
  auto decodeLz4 = [&] {
    for (const Member& m : members) {
      int got = LZ4_decompress_safe(reinterpret_cast<const char*>(m.Lz4.data()), reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(m.Lz4.size()), static_cast<int>(m.Data.size()));
      if (got != static_cast<int>(m.Data.size())) ok = false;
    }
  };
  auto decodeZlib = [&] {
    for (const Member& m : members) {
      // The capacity passed to uncompress is the member's original size, not the buffer's, so an
      // output that runs longer is reported as an error.
      uLongf size = static_cast<uLongf>(m.Data.size());
      if (uncompress(out.data(), &size, m.Zlib.data(), static_cast<uLong>(m.Zlib.size())) != Z_OK) ok = false;
    }
  };
  // Ours is measured twice, once paired with each reference, so each ratio comes from its own
  // interleaved run.
  Pair vsLz4 = Measure(rounds, decodeLz4, decodeOurs);
  Pair vsZlib = Measure(rounds, decodeZlib, decodeOurs);
  if (!ok) printf("  a member did not decode\n");
  printf("  LZ4 safe %8.1f us   ours %8.1f us   speed ratio %.2fx\n", vsLz4.Reference * 1e6, vsLz4.Ours * 1e6,
         vsLz4.Reference / vsLz4.Ours);
  printf("  zlib     %8.1f us   ours %8.1f us   speed ratio %.2fx\n", vsZlib.Reference * 1e6, vsZlib.Ours * 1e6,
         vsZlib.Reference / vsZlib.Ours);
}

void BenchDataSet(const fs::path& root, int rounds) {
  std::vector<fs::path> files = DataSetFiles(root);
  std::vector<std::string> looseNames, memberNames;
  for (const fs::path& path : files) {
    looseNames.push_back(path.string());
    // The path is made relative to the loose root and converted to Shift JIS with backslashes. For
    // example, data/images/a.png becomes ".\\data\\images\\a.png". Any conversion failure ends the
    // section silently.
    std::string relative = path.lexically_relative(root / "loose").generic_string();
    char sjis[1024];
    if (OsUtf8ToSjis(relative.c_str(), sjis, sizeof(sjis)) != 0) return;
    std::string name = std::string(".\\") + sjis;
    std::replace(name.begin(), name.end(), '/', '\\');
    memberNames.push_back(name);
  }
  // The packed folder holds data/<folder>.dat, which the member names resolve through.
  if (!EnterReader(root / "packed")) return;
  // Static, so the 64 KiB buffer does not sit on the stack; both sides read into it.
  static char buffer[1 << 16];
  bool ok = true;
  Pair p = Measure(
      rounds,
      [&] {
        for (const std::string& name : looseNames) {
          FILE* file = fopen(name.c_str(), "rb");
          if (file == nullptr) {
            ok = false;
            continue;
          }
          // Reads until fread returns 0 at end of file and discards the contents; only the time
          // counts.
          while (fread(buffer, 1, sizeof(buffer), file) > 0) {
          }
          fclose(file);
        }
      },
      [&] {
        for (const std::string& name : memberNames) {
          FileHandle file = FileOpen(name.c_str(), 0, 1);
          if (file == 0) {
            ok = false;
            continue;
          }
          // Likewise, reads until FileRead returns 0 or less.
          while (FileRead(buffer, 1, sizeof(buffer), file) > 0) {
          }
          FileClose(file);
        }
      });
  if (!ok) printf("  a file did not open\n");
  printf("every data-set file (%zu) read in 64 KiB pieces from the cached archives vs fopen/fread of the loose files\n",
         files.size());
  printf("  fread %8.1f us   archives %8.1f us   time ratio %.2fx\n", p.Reference * 1e6, p.Ours * 1e6,
         p.Ours / p.Reference);
  ArchiveReaderEnd();
}

}  // namespace

int main(int argc, char** argv) {
  // The default is 31 rounds; a zero, negative or unparsable argument becomes 1.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 31;
  // A second argument picks one figure: scrambling, stored, decompression or dataset.
  const std::string only = argc > 2 ? argv[2] : "";
  // An empty second argument selects every section; an unknown name selects none.
  auto wanted = [&only](const char* name) { return only.empty() || only == name; };
  // mkdtemp fills in the X characters of the pattern in place.
  char pattern[] = "/tmp/nupurika-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  // Saved because EnterReader changes the working folder.
  const fs::path start = fs::current_path();
  if (wanted("scrambling")) BenchScrambling(rounds);
  if (wanted("stored")) BenchStoredReads(root, rounds);
  // The data set is built once if either section needs it.
  if (wanted("decompression") || wanted("dataset")) {
    if (MakeDataSet(root)) {
      if (wanted("decompression")) BenchDecompression(root, rounds);
      if (wanted("dataset")) BenchDataSet(root, rounds);
    } else {
      printf("the data set could not be made\n");
    }
  }
  // Returns to the starting folder before deleting the temporary tree, and ignores any removal
  // errors.
  fs::current_path(start);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
