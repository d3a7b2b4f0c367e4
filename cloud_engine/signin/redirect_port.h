#pragma once

#include <string>

namespace vev {

// The loopback port that a browser sign-in's `redirect_uri` names: 53682 when it is blank or names no
// port or port 0. Throws InvalidValueError for a port that is no number from 0 to 65535.
int loopback_redirect_port(const std::string& uri);

}  // namespace vev
