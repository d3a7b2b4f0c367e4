#pragma once

#include <memory>

namespace vev {

// Wall clock and sleep of the device-code poll; tests hand in one that moves on its own.
class SigninClock {
public:
    virtual ~SigninClock() = default;
    // System-clock time in seconds since the Unix epoch, with fractions.
    virtual double now_seconds() = 0;
    virtual void sleep_seconds(double seconds) = 0;
};

std::shared_ptr<SigninClock> system_signin_clock();

}  // namespace vev
