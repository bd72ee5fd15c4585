// Buffers that a snapshot writes or reads through once, whole: payload texts and file
// contents of tens to hundreds of megabytes.
#pragma once

#include <cstddef>
#include <string>

namespace tovra::snapshot {

// buffer.reserve(capacity), and past a few MiB the kernel is asked to back the new room
// with huge pages: one page fault per 2 MiB instead of one per 4 KiB, which at these sizes
// is a measurable part of a save. Where the kernel declines, nothing else changes.
void reserve_bulk(std::string& buffer, std::size_t capacity);

}  // namespace tovra::snapshot
