// Large buffers in 2 MiB pages (large_buffer.h).
#include "tools/packer/large_buffer.h"

#include <sys/mman.h>

namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

}  // namespace

LargeBuffer::~LargeBuffer() { FreeLarge(this); }

uint8_t* ReserveLarge(LargeBuffer* buffer, size_t size) {
  if (buffer->Data != nullptr && buffer->Capacity >= size) return buffer->Data;
  FreeLarge(buffer);
  // Rounded up to whole huge pages, with room to start on one.
  const size_t capacity = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  const size_t mappingSize = capacity + HUGE_PAGE;
  void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(mapping) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  buffer->Data = reinterpret_cast<uint8_t*>(start);
  buffer->Capacity = capacity;
  buffer->Mapping = mapping;
  buffer->MappingSize = mappingSize;
  // A request only: without it the buffer works the same, in small pages.
  madvise(buffer->Data, capacity, MADV_HUGEPAGE);
  return buffer->Data;
}

void FreeLarge(LargeBuffer* buffer) {
  if (buffer->Mapping != nullptr) munmap(buffer->Mapping, buffer->MappingSize);
  buffer->Data = nullptr;
  buffer->Capacity = 0;
  buffer->Mapping = nullptr;
  buffer->MappingSize = 0;
}
