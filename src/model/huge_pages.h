#pragma once
// Large private mappings that start on a huge page, so that huge pages can
// back them from their first byte instead of only from the first boundary
// inside. Only advice: where huge pages are not available, small pages back
// them as usual.
#include <cstddef>

// A mapping of aBytes (rounded up to whole pages), advised for huge pages;
// nil when none can be made or mappings are not supported. aReserveOnly: its
// pages are not counted against the memory until they are written, so a
// generous size costs nothing. Freed with munmap of the same size.
void* MapHugePageAligned(std::size_t aBytes, bool aReserveOnly);
