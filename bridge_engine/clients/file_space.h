#pragma once

#include <cstdint>

namespace vev {

// Disk-space and writeback calls for a file being written through a descriptor. Where the system has
// no such call they do nothing (and reserve_file_space reports false); none of them changes the file's bytes or size.

// Reserves blocks for the first `length` bytes without changing the file's size.
bool reserve_file_space(int fd, std::uint64_t length);
// Gives back blocks reserved past `size`, the file's size now (it came out shorter than reserved).
void release_file_space(int fd, std::uint64_t size);
// Starts writing a range to disk without waiting for it.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);
// Writes every byte written so far to disk and waits for it (not for the metadata).
void wait_for_writeback(int fd);

}  // namespace vev
