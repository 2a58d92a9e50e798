// Large buffers in 2 MiB pages (large_buffer.h).
#include "tools/packer/large_buffer.h"

#include <sys/mman.h>

namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr size_t SMALL_PAGE = 4096;

}  // namespace

LargeBuffer::~LargeBuffer() { FreeLarge(this); }

uint8_t* ReserveLarge(LargeBuffer* buffer, size_t size) {
  if (buffer->Data != nullptr && buffer->Capacity >= size) return buffer->Data;
  FreeLarge(buffer);
  // Below one huge page, plain pages: a huge one is cleared whole at its
  // first touch, which costs a small pack more than it saves.
  const bool huge = size >= HUGE_PAGE;
  const size_t unit = huge ? HUGE_PAGE : SMALL_PAGE;
  const size_t capacity = size == 0 ? unit : (size + unit - 1) / unit * unit;
  // With room to start on a huge page.
  const size_t mappingSize = capacity + (huge ? HUGE_PAGE : 0);
  void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(mapping) + unit - 1) & ~(unit - 1);
  buffer->Data = reinterpret_cast<uint8_t*>(start);
  buffer->Capacity = capacity;
  buffer->Mapping = mapping;
  buffer->MappingSize = mappingSize;
  // A request only: without it the buffer works the same, in small pages.
  if (huge) madvise(buffer->Data, capacity, MADV_HUGEPAGE);
  return buffer->Data;
}

void FreeLarge(LargeBuffer* buffer) {
  if (buffer->Mapping != nullptr) munmap(buffer->Mapping, buffer->MappingSize);
  buffer->Data = nullptr;
  buffer->Capacity = 0;
  buffer->Mapping = nullptr;
  buffer->MappingSize = 0;
}
