#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vev {

// Reads `size` bytes at `offset` of a library image; false when the image is shorter.
using ImageReader = std::function<bool(unsigned long long offset, void* buffer, size_t size)>;

// The DT_NEEDED entries of a 64-bit little-endian ELF shared library, in file order. Anything
// else (another format, a damaged header) gives an empty list and is left to the system loader.
std::vector<std::string> elf_needed_libraries(const ImageReader& read);

}  // namespace vev
