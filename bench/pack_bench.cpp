// The packer's encoder against zlib's deflate at level 6 (what gzip -6 runs),
// on the same bytes, in one process:
//   random   16 MiB of noise, standing in for files already compressed (MP3,
//            OGG, JPEG): the packer stores them
//   zeros    16 MiB of zero bytes
//   block    one 1 KiB block of noise, repeated to 16 MiB
//   audio    16 MiB of 16-bit samples: a tone with noise
//   words    16 MiB of text from a vocabulary of 4,096 words, the common ones
//            far more often: short matches at every turn, as in text and
//            code, where a search walks its chains deepest
//   dataset  every file of the generated data set, one block each, as the
//            packer packs them (one encoder for all, zlib reset between)
// Times are thread CPU time, the median over interleaved rounds; speed ratio
// = zlib time / ours (goal >= 1.0). Memory is the peak of the process's
// resident memory while each works, beyond the input: tables, state, output.
// Usage: pack_bench [rounds] [random|zeros|block|audio|words|dataset]
#include <malloc.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive/decompress.h"
#include "bench/bench_clock.h"
#include "tools/packer/compress_block.h"

namespace {

namespace fs = std::filesystem;

// Resident memory in bytes from /proc/self/status: "VmRSS" now, "VmHWM" its
// peak since ResetPeak. Pages count once touched, whoever allocated them.
size_t Resident(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  const size_t length = strlen(field);
  while (fgets(line, sizeof(line), status) != nullptr) {
    if (strncmp(line, field, length) == 0 && line[length] == ':') kib = strtoull(line + length + 1, nullptr, 10);
  }
  fclose(status);
  return kib * 1024;
}

// Freed memory goes back to the system first, so that a round starts from
// what it holds, not from what the round before left in the heap.
void ResetPeak() {
  malloc_trim(0);
  FILE* file = fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return;
  fputs("5", file);
  fclose(file);
}

struct Figures {
  double Seconds;
  size_t PeakBytes;  // resident beyond what was before it ran
  size_t Output;
};

// Medians of zlib and ours over interleaved rounds, each after one warm run.
void Measure(int rounds, const std::function<size_t()>& zlib, const std::function<size_t()>& ours, Figures* z,
             Figures* o) {
  std::vector<double> a, b;
  for (int round = -1; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool zlibTurn = (turn == 0) == (round % 2 == 0);
      Figures* f = zlibTurn ? z : o;
      ResetPeak();
      const size_t before = Resident("VmRSS");
      const double start = ThreadSeconds();
      f->Output = (zlibTurn ? zlib : ours)();
      const double seconds = ThreadSeconds() - start;
      const size_t peak = Resident("VmHWM");
      f->PeakBytes = peak > before ? peak - before : 0;
      if (round >= 0) (zlibTurn ? a : b).push_back(seconds);
    }
  }
  z->Seconds = Median(a);
  o->Seconds = Median(b);
}

// xorshift64: a linear congruential generator's bytes hash into fewer buckets
// than real noise does, and would flatter the encoder.
std::vector<uint8_t> Noise(size_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  seed = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < size; i += 8) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    memcpy(&bytes[i], &seed, std::min<size_t>(8, size - i));
  }
  return bytes;
}

std::vector<uint8_t> Audio(size_t size) {
  std::vector<uint8_t> bytes(size);
  const std::vector<uint8_t> random = Noise(size, 5);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const double noise = static_cast<double>(random[i] | random[i + 1] << 8) / 65536.0 - 0.5;
    const auto sample = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.025) + 600 * noise);
    memcpy(&bytes[i], &sample, 2);
  }
  return bytes;
}

std::vector<uint8_t> Words(size_t size) {
  const std::vector<uint8_t> random = Noise(size + 4096 * 12, 7);
  size_t next = 0;
  std::vector<std::string> vocabulary(4096);
  for (std::string& word : vocabulary) {
    const size_t length = 2 + random[next++] % 9;
    for (size_t i = 0; i < length; ++i) word += static_cast<char>('a' + random[next++] % 26);
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(size + 16);
  while (bytes.size() < size) {
    // The product of two draws: low indices, the common words, come far more often.
    const size_t pick = static_cast<size_t>(random[next % random.size()]) * random[(next + 1) % random.size()] * 4096 / 65536;
    next += 2;
    const std::string& word = vocabulary[pick];
    bytes.insert(bytes.end(), word.begin(), word.end());
    bytes.push_back(random[next++ % random.size()] % 12 == 0 ? '\n' : ' ');
  }
  bytes.resize(size);
  return bytes;
}

// zlib's whole-buffer deflate at level 6, its stream reset between members.
size_t Deflate(const std::vector<std::vector<uint8_t>>& members) {
  z_stream stream = {};
  if (deflateInit(&stream, 6) != Z_OK) return 0;
  size_t total = 0;
  // Not cleared, as the packer's output is not: only what is written counts.
  size_t room = 0;
  for (const std::vector<uint8_t>& m : members) room = std::max<size_t>(room, deflateBound(&stream, static_cast<uLong>(m.size())));
  std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
  for (const std::vector<uint8_t>& m : members) {
    deflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(m.data());
    stream.avail_in = static_cast<uInt>(m.size());
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(room);
    deflate(&stream, Z_FINISH);
    total += stream.total_out;
  }
  deflateEnd(&stream);
  return total;
}

// As the packer packs: a member that does not shrink is stored. With `ok`,
// each block is also decoded and compared (an untimed run).
size_t Encode(const std::vector<std::vector<uint8_t>>& members, bool* ok) {
  BlockEncoder encoder;
  size_t total = 0;
  for (const std::vector<uint8_t>& m : members) {
    const uint8_t* block = nullptr;
    size_t size = 0;
    if (m.empty() || EncodeBlock(&encoder, m.data(), m.size(), m.size() - 1, &block, &size) != 0) {
      total += m.size();
      continue;
    }
    total += size;
    if (ok == nullptr) continue;
    std::vector<uint8_t> back(m.size());
    const int32_t got = ArchiveDecompress(block, static_cast<int32_t>(size), back.data(), static_cast<int32_t>(back.size()));
    if (got != static_cast<int32_t>(m.size()) || back != m) *ok = false;
  }
  return total;
}

std::string Size(double bytes) {
  char text[32];
  if (bytes >= 1 << 20) snprintf(text, sizeof(text), "%.1f MiB", bytes / (1 << 20));
  else snprintf(text, sizeof(text), "%.1f KiB", bytes / 1024);
  return text;
}

void Bench(const char* kind, const std::vector<std::vector<uint8_t>>& members, int rounds) {
  size_t input = 0;
  for (const auto& m : members) input += m.size();
  bool ok = true;
  Figures z = {}, o = {};
  Encode(members, &ok);
  Measure(rounds, [&] { return Deflate(members); }, [&] { return Encode(members, nullptr); }, &z, &o);
  printf("%-8s %9s  zlib %8.1f ms %9s -> %9s   ours %8.1f ms %9s -> %9s   speed ratio %5.2fx%s\n", kind,
         Size(static_cast<double>(input)).c_str(), z.Seconds * 1e3, Size(static_cast<double>(z.PeakBytes)).c_str(),
         Size(static_cast<double>(z.Output)).c_str(), o.Seconds * 1e3, Size(static_cast<double>(o.PeakBytes)).c_str(),
         Size(static_cast<double>(o.Output)).c_str(), z.Seconds / o.Seconds, ok ? "" : "   DID NOT DECODE");
}

std::vector<std::vector<uint8_t>> DataSet(const fs::path& root) {
  std::vector<std::vector<uint8_t>> members;
  const std::string folder = (root / "loose").string();
  if (std::system(("'" NUPURIKA_DATAGEN_PATH "' '" + folder + "' > /dev/null").c_str()) != 0) return members;
  std::vector<fs::path> files;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    members.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return members;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const char* name) { return only.empty() || only == name; };
  constexpr size_t SIZE = size_t{16} << 20;
  // Large blocks mapped and unmapped each time, whatever was freed before.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  printf("time: median CPU of %d rounds; memory: peak resident while working; sizes: output\n", rounds);
  if (wanted("random")) Bench("random", {Noise(SIZE, 1)}, rounds);
  if (wanted("zeros")) Bench("zeros", {std::vector<uint8_t>(SIZE, 0)}, rounds);
  if (wanted("block")) {
    std::vector<uint8_t> block = Noise(1024, 2), bytes;
    while (bytes.size() < SIZE) bytes.insert(bytes.end(), block.begin(), block.end());
    Bench("block", {bytes}, rounds);
  }
  if (wanted("audio")) Bench("audio", {Audio(SIZE)}, rounds);
  if (wanted("words")) Bench("words", {Words(SIZE)}, rounds);
  if (wanted("dataset")) {
    char pattern[] = "/tmp/nupurika-pack-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::vector<std::vector<uint8_t>> members = DataSet(pattern);
    if (members.empty()) printf("the data set could not be made\n");
    else Bench("dataset", members, rounds);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
  }
  return 0;
}
