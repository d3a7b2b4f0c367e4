#pragma once

#include <stdexcept>
#include <string>

namespace vev {

// A state file could not be written (or read where that is fatal); the text names the file, never its content.
class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A caller handed a value of the wrong kind (a list where an object belongs, an unreadable number).
class InvalidValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A local folder could not be made, or a local program could not be started; the text names the cause.
class LocalIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vev
