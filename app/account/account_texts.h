#pragma once
// What the account card and the device-code sign-in make of the engine's answers; no widgets.

#include <nlohmann/json.hpp>

#include <QString>

namespace vev::account {

using Json = nlohmann::ordered_json;

inline constexpr const char* NOT_SIGNED_IN_DETAILS =
    "Durum: Henüz oturum açılmadı. Aşağıdaki '1. Microsoft Cihaz Kodu ile Bağlan' veya "
    "'2. Tarayıcı ile Tek Tıkla Bağlan' butonuna tıklayın.";
inline constexpr const char* AMBER_HEADER_STYLE = "color: #FBBF24; background: transparent;";
inline constexpr const char* GREEN_HEADER_STYLE = "color: #34D399; background: transparent;";
// Shown and opened when a device-code answer names no verification page.
inline constexpr const char* DEVICE_LOGIN_URL = "https://microsoft.com/devicelogin";

// A member as display text: a string as it is, a number or another value as JSON text, a missing
// member (or a non-object) as `fallback`.
QString member_text(const Json& object, const char* key, const QString& fallback = QString());

// `used_percent` with exactly one decimal ("0.0", "42.5", "100.0"), whatever the locale.
QString percent_text(const Json& account);
// "Name  •  used / total (%p)".
QString header_text(const Json& account);
// The two lines of the account card.
QString details_text(const Json& account);
// The bar value: the integer part of `used_percent`, held inside the bar's 0-100 range.
int quota_value(const Json& account);

// The poll interval of a device-code answer in whole seconds: a number (integer or not) loses its
// fraction, text of digits (blanks around allowed) is read as a number; anything else, and no member,
// gives 5. Held to 0..300, the poll's own time limit.
int poll_interval(const Json& device_answer);

}  // namespace vev::account
