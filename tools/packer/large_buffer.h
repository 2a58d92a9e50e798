// The packer's large working buffers (a member, its block, the encoder's
// tables), mapped in 2 MiB pages where the system allows: where a page fault
// is dear (tens of microseconds on a virtual machine), filling 64 MiB then
// takes 32 faults instead of 16,384. Fresh room reads as zeros; room kept
// from an earlier use keeps its bytes. Only the pages written count in memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct LargeBuffer {
  uint8_t* Data = nullptr;
  size_t Capacity = 0;
  void* Mapping = nullptr;
  size_t MappingSize = 0;

  LargeBuffer() = default;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer();
};

// Room for at least `size` bytes, kept when the buffer has it already: Data,
// or null (the buffer then empty) when the system gives no memory.
uint8_t* ReserveLarge(LargeBuffer* buffer, size_t size);
void FreeLarge(LargeBuffer* buffer);
