#pragma once

#include <string>
#include <string_view>

namespace vev {

// Text for an HTML page: & < > " ' written as entities.
std::string html_escape(std::string_view text);

// The dark result page of the loopback sign-in. `title_html` and `message_html` go in as they are:
// callers escape whatever came from outside.
std::string oauth_result_page(bool success, std::string_view title_html, std::string_view message_html, int port);

}  // namespace vev
