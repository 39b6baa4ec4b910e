#pragma once
// AdviseHugePages: asks the kernel to back a large array with transparent
// huge pages (2 MiB) when it is first touched. Writing fresh memory costs a
// page fault per 4 KiB page, several microseconds each on a virtual
// machine: a mesh of a few million triangles spends more in those faults
// than in computing it. A huge page is one fault for 512 pages, and only
// the pages of the range that are touched are ever backed.
//
// Thread: any; the range must stay allocated for the call.
#include <cstddef>
#include <cstdint>

// Advises the whole 2 MiB pages inside [data, data + bytes), for ranges of
// at least kHugePageAdviceMinimum bytes (smaller ones, and ranges on a
// system without transparent huge pages, are left as they are; it never
// fails). The array's contents are unchanged.
void AdviseHugePages(const void* data, size_t bytes);

// The same for the room of an array its caller expects to fill nearly to
// the end, whatever the range's size: the waste past its last touched byte
// is then small beside what it holds.
void AdviseHugePagesToBeFilled(const void* data, size_t bytes);

// Gives `list` (a std::vector) room for `count` elements, by a copy into
// fresh memory when it has less, and advises the room past its elements
// onto huge pages (AdviseHugePagesToBeFilled): for a list its caller
// expects to grow nearly to `count`.
template <typename List>
void ReserveOnHugePages(List& list, size_t count) {
  if (list.capacity() < count) list.reserve(count);
  if (list.capacity() == list.size()) return;
  AdviseHugePagesToBeFilled(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(*list.data()));
}

// Room for a buffer of `bytes` its user writes whole before reading it (a
// decoded block, a padded copy of one), freed with std::free; null when
// memory cannot be had. From one huge page on it starts on a huge page and
// its whole huge pages are advised: a block of 2 MiB written on small
// pages takes 512 faults, some 2 ms, and on a huge page one.
uint8_t* AllocateOnHugePages(size_t bytes);

// Below this an array keeps small pages: a huge page wastes up to 2 MiB
// past an array's last touched byte, a quarter of one this size.
constexpr size_t kHugePageAdviceMinimum = size_t{8} << 20;
