#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <any>
#include <functional>
#include <memory>

namespace vev {

// progress_cb(pct, msg): called on the worker thread, any number of times.
using ProgressCallback = std::function<void(int pct, const QString& msg)>;
// The operation's return value on its way to the GUI thread, moved, never copied.
using WorkerResult = std::shared_ptr<std::any>;

// Arayüzü dondurmadan arka planda OneDrive API, transfer ve yedekleme işlemlerini yürüten iş parçacığı.
class CloudWorker : public QThread {
    Q_OBJECT

public:
    // The operation with its positional values bound (captured by value); it is handed the progress
    // callback when use_progress is set, else null.
    using Operation = std::function<std::any(const ProgressCallback* progress_cb)>;

    explicit CloudWorker(Operation fn, bool use_progress = false);

    Operation fn;
    bool use_progress;

signals:
    void finished_signal(vev::WorkerResult res);
    void error_signal(const QString& err);
    void progress_signal(int pct, const QString& msg);

protected:
    void run() override;
};

}  // namespace vev

Q_DECLARE_METATYPE(vev::WorkerResult)
