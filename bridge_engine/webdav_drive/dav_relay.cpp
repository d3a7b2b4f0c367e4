/*
 * Passes bytes from a pushing thread to a writer thread in blocks, so that filling one block
 * overlaps with sending another. push() gathers bytes in `filling_`, hand_over() queues full
 * blocks in `full_`, and writer_loop() sends them and returns the emptied strings through
 * `spare_`. One mutex guards this state and `changed_` announces every kind of change, so each
 * wait tests its own condition. Call finish() to have everything sent; destroying the relay
 * without it drops the blocks still queued.
 */
#include "bridge_engine/webdav_drive/dav_relay.h"

#include <algorithm>

namespace vev {

namespace {

// glibc copies runs between about 2 KiB and 512 KiB with "rep movsb", which crawls on some CPUs when
// the target lines were last read on another core, as a block is by the writer. Steps below that
// size take glibc's vector loop.
constexpr std::size_t kCopyStep = 2048;

// 5000 bytes go as 2048, 2048 and 904.
void copy_in_steps(std::string& to, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size; done += kCopyStep)
        to.append(data + done, std::min(kCopyStep, size - done));
}

}  // namespace

DavRelay::DavRelay(std::function<void(const char*, std::size_t)> write, std::size_t block_size, std::size_t depth)
    : write_(std::move(write)), block_size_(block_size), depth_(depth)
{
    filling_.reserve(block_size_);
    // Started last, when the members the loop uses are set up. Block size and depth must be above
    // zero, or push() could not advance.
    writer_ = std::thread([this] { writer_loop(); });
}

DavRelay::~DavRelay()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        failed_ = failed_ || !finished_;  // abandoned: whatever still waits is dropped
        full_.clear();
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

// Called with the lock held; the wait releases it so the writer can take a block. After a failure
// it returns with `filling_` untouched, and callers must look at `failed_`.
void DavRelay::hand_over(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [this] { return failed_ || full_.size() < depth_; });
    if (failed_)
        return;
    full_.push_back(std::move(filling_));
    // A spare string keeps its capacity, which saves an allocation per block.
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = std::string();
        filling_.reserve(block_size_);
    }
    filling_.clear();
    changed_.notify_all();
}

// True means no failure so far, not that the bytes were sent; a later one shows in the next push()
// or in finish().
bool DavRelay::push(const char* data, std::size_t size)
{
    std::unique_lock lock(mutex_);
    while (size > 0 && !failed_) {
        const std::size_t n = std::min(size, block_size_ - filling_.size());
        copy_in_steps(filling_, data, n);
        data += n;
        size -= n;
        if (filling_.size() == block_size_)
            hand_over(lock);
    }
    return !failed_;
}

bool DavRelay::finish()
{
    std::unique_lock lock(mutex_);
    if (!filling_.empty() && !failed_)
        hand_over(lock);
    closed_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return failed_ || (full_.empty() && finished_); });
    const bool ok = !failed_;
    lock.unlock();
    if (writer_.joinable())
        writer_.join();
    return ok;
}

void DavRelay::writer_loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !full_.empty() || closed_; });
        // Closing alone does not stop the loop: queued blocks are sent first, unless something
        // failed.
        if (full_.empty() || failed_) {
            finished_ = full_.empty();
            changed_.notify_all();
            return;
        }
        std::string block = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        // Released during the write, so push() can go on filling meanwhile.
        lock.unlock();
        bool sent = true;
        // An exception leaving a thread would terminate the program, so it becomes `failed_`,
        // which also wakes a waiting push() or finish().
        try {
            write_(block.data(), block.size());
        } catch (...) {
            sent = false;
        }
        lock.lock();
        if (!sent) {
            failed_ = true;
            full_.clear();
            changed_.notify_all();
            return;
        }
        spare_.push_back(std::move(block));
    }
}

}  // namespace vev
