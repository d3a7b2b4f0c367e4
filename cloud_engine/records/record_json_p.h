#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace vev::record_json {

inline std::string text(const QString& s) { return s.toStdString(); }

// Reads a text member into `out`; false when the member is there with another type.
inline bool read_text(const nlohmann::ordered_json& v, QString& out)
{
    if (!v.is_string())
        return false;
    out = QString::fromStdString(v.get_ref<const std::string&>());
    return true;
}

}  // namespace vev::record_json
