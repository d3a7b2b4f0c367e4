#pragma once
// Holds a background call until the test lets it go; bounded, so a fault fails the test instead of
// hanging it.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace app_test {

class Gate {
public:
    explicit Gate(std::chrono::seconds limit = std::chrono::seconds(30)) : limit_(limit) {}

    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // False when the limit ran out with the gate still shut.
    bool wait()
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit_, [this] { return open_; });
    }

private:
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace app_test
