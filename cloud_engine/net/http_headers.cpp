#include "cloud_engine/net/http_headers.h"

namespace vev {

bool HttpHeaders::same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& [key, val] : fields_) {
        if (same_name(key, name)) return val;
    }
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [key, val] : fields_) {
        if (same_name(key, name)) out.push_back(val);
    }
    return out;
}

}  // namespace vev
