#pragma once
// The end of a window test: the window goes only once its workers have ended, so no worker outlives
// the engine it calls.

#include "app/window/roz_edere_zerodo.h"

#include <QtTest>

#include <memory>

namespace app_test {

inline void close_window_after_workers(std::unique_ptr<vev::RozEdereZerodo>& window)
{
    if (!window)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!window->workers_still_running(), 30000);
    window.reset();
}

}  // namespace app_test
