#pragma once
// Small helpers of the benchmark programs: a monotonic clock, the process's memory figures and
// locale-free number text.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vev::bench {

inline double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A "VmRSS:" / "VmHWM:" line of /proc/self/status in KiB; 0 when unreadable.
inline std::uint64_t status_kib(std::string_view key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::size_t at = key.size();
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        std::uint64_t value = 0;
        std::from_chars(line.data() + at, line.data() + line.size(), value);
        return value;
    }
    return 0;
}

// Peak memory from here on: the kernel's high-water mark is set back to the present size (clear_refs 5).
// Returns the present size in KiB.
inline std::uint64_t reset_peak_rss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kib("VmRSS:");
}

inline std::string decimal(double value, int digits = 4)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

inline std::string integer(std::uint64_t value)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

}  // namespace vev::bench
