#pragma once

#include <stdexcept>

namespace vev {

// A target client's failure outside its network exchange (a request it cannot form, an answer it
// cannot turn into entries, a child process that cannot start or overran): the listing reports it
// in its own failure text, a cross backup ends with it.
class TargetClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vev
