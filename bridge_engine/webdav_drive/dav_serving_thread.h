#pragma once

#include <memory>
#include <thread>

namespace vev {

class ReusableDAVServer;

// The thread that runs a drive server's serving loop. Going away (or finish) asks the loop to stop and
// waits for it, so the thread never outlives what it serves.
class DavServingThread {
public:
    DavServingThread() = default;
    ~DavServingThread() { finish(); }
    DavServingThread(const DavServingThread&) = delete;
    DavServingThread& operator=(const DavServingThread&) = delete;

    void start(std::shared_ptr<ReusableDAVServer> server);
    // Stops the loop if it still runs and joins the thread.
    void finish();
    bool running() const { return thread_.joinable(); }

private:
    std::shared_ptr<ReusableDAVServer> server_;
    std::thread thread_;
};

}  // namespace vev
