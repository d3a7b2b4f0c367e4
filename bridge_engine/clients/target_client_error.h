#pragma once

#include <stdexcept>

namespace vev {

// A protocol client could not form its request, read its local file or understand the answer, or
// (FTP) the exchange failed. The text is Turkish and never holds a password or the answer's bytes.
class TargetClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vev
