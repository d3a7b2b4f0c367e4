/*
 * Supplies the real clock and sleep for sign-in polling, as one instance shared by the whole
 * process.
 */
#include "cloud_engine/signin/signin_clock.h"

#include <chrono>
#include <thread>

namespace vev {

namespace {

class SystemSigninClock final : public SigninClock {
public:
    double now_seconds() override
    {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    void sleep_seconds(double seconds) override
    {
        // Zero, negative and NaN waits return at once.
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

}  // namespace

std::shared_ptr<SigninClock> system_signin_clock()
{
    // Built on the first call; the language runs this initialisation once even when threads race
    // for it.
    static const std::shared_ptr<SigninClock> clock = std::make_shared<SystemSigninClock>();
    return clock;
}

}  // namespace vev
