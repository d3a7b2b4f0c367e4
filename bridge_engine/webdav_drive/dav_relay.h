#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vev {

// Hands bytes from one thread to a writer thread in blocks, so reading from OneDrive and writing to
// the client overlap. At most `depth` full blocks wait: memory stays bounded whatever the file size.
class DavRelay {
public:
    // `write` sends one block and throws when it cannot.
    DavRelay(std::function<void(const char*, std::size_t)> write, std::size_t block_size, std::size_t depth);
    ~DavRelay();
    DavRelay(const DavRelay&) = delete;
    DavRelay& operator=(const DavRelay&) = delete;

    // False once a write has failed: nothing more will be sent.
    bool push(const char* data, std::size_t size);
    // Sends what is left and waits for the writer; true when every byte pushed was written.
    bool finish();

private:
    void writer_loop();
    void hand_over(std::unique_lock<std::mutex>& lock);

    std::function<void(const char*, std::size_t)> write_;
    std::size_t block_size_;
    std::size_t depth_;
    std::string filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> full_;
    std::vector<std::string> spare_;
    bool closed_ = false;
    bool failed_ = false;
    bool finished_ = false;
    std::thread writer_;
};

}  // namespace vev
