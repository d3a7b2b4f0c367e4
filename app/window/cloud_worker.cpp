#include "app/window/cloud_worker.h"

#include <exception>

namespace vev {

CloudWorker::CloudWorker(Operation operation, bool with_progress)
    : QThread(nullptr), fn(std::move(operation)), use_progress(with_progress)
{
    static const int registered = qRegisterMetaType<vev::WorkerResult>("vev::WorkerResult");
    (void)registered;
}

void CloudWorker::run()
{
    // Exactly one of finished_signal and error_signal per run; nothing escapes the thread.
    try {
        try {
            ProgressCallback progress_cb;
            if (use_progress)
                progress_cb = [this](int pct, const QString& msg) { emit progress_signal(pct, msg); };
            std::any res = fn(use_progress ? &progress_cb : nullptr);
            emit finished_signal(std::make_shared<std::any>(std::move(res)));
        } catch (const std::exception& e) {
            emit error_signal(QString::fromUtf8(e.what()));
        } catch (...) {
            emit error_signal(QString());
        }
    } catch (...) {
        // Not even the failure could be reported (out of memory): end the thread quietly.
    }
}

}  // namespace vev
