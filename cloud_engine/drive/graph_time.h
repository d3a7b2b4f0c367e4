#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace vev {

// Seconds since 1970-01-01 00:00 UTC of an ISO 8601 date and time as Graph writes it
// ("2024-05-01T12:34:56.1234567Z", "...+03:00"). Digits beyond the microsecond are dropped;
// a text without an offset counts as local time. Nothing when the text cannot be read.
std::optional<double> parse_graph_time(const QString& text);
// The same from the UTF-8 text of a listing, without a QString in between.
std::optional<double> parse_graph_time(std::string_view utf8);

// Display text: the first 16 characters, each "T" among them turned into a blank, no zone change.
QString graph_time_display(const QString& text);
// The same from well-formed UTF-8 text (a character is a code point).
QString graph_time_display(std::string_view utf8);

}  // namespace vev
