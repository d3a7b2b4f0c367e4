#pragma once

#include <QString>

#include <functional>

namespace vev {

// progress_cb(percent, message): percent 0-100, called on the thread that runs the operation.
using ProgressCallback = std::function<void(int percent, const QString& message)>;

}  // namespace vev
