#include "cloud_engine/signin/signin_text.h"

namespace vev {

QString json_as_text(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string member_text(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

bool has_blank_or_control(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace())
            return true;
        const auto cat = c.category();
        if (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || cat == QChar::Separator_Space ||
            cat == QChar::Other_Format)
            return true;
    }
    return false;
}

}  // namespace vev
