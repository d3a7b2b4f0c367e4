#pragma once
// What every fuzz target shares: a private home and configuration folder, and endpoints that lead
// nowhere, so no input can reach a real service or the user's files.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Once per process, before the engine module reads its roots.
void prepare_process();

inline std::string_view bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Replaces a file with exactly these bytes.
void write_file(const QString& path, std::string_view content);

}  // namespace fuzz
