#pragma once

#include <stdexcept>

namespace vev {

// A local folder that cannot be listed or a file that cannot be opened: the upload raises this
// instead of answering with a pair. The text names the path and the cause in Turkish.
class LocalFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vev
