#pragma once

#include "cloud_engine/onedrive_engine.h"
#include "cloud_engine/signin/pkce.h"
#include "cloud_engine/signin/signin_clock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vev {

struct OneDriveEngine::SigninState {
    std::mutex mutex;
    std::shared_ptr<SigninClock> clock = system_signin_clock();
    std::optional<PkcePair> native_pkce;  // made by get_native_login_url, dropped once its code is redeemed

    struct ServingThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ServingThread> serving;

    // Nobody waits for a serving thread, but the engine never goes while one still uses it.
    void keep_serving_thread(std::thread thread, std::shared_ptr<std::atomic<bool>> done)
    {
        std::lock_guard guard(mutex);
        for (auto it = serving.begin(); it != serving.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = serving.erase(it);
            } else {
                ++it;
            }
        }
        serving.push_back(ServingThread{std::move(thread), std::move(done)});
    }

    std::shared_ptr<SigninClock> current_clock()
    {
        std::lock_guard guard(mutex);
        return clock;
    }

    ~SigninState()
    {
        for (auto& s : serving)
            if (s.thread.joinable())
                s.thread.join();
    }
};

}  // namespace vev
