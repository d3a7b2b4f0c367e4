#include "app/window/roz_edere_zerodo.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <exception>

namespace vev {

void RozEdereZerodo::start_async_call(CloudWorker::Operation operation, std::function<void(std::any&)> deliver,
                                      const QString& status_msg, AsyncOptions options)
{
    lbl_status->setText(status_msg);
    if (options.use_progress) {
        progress_bar->setValue(5);
        progress_bar->setVisible(true);
    }
    auto* worker = new CloudWorker(std::move(operation), options.use_progress);
    _active_workers.append(worker);
    unreleased_workers_.insert(worker);

    auto call = std::make_shared<AsyncCall>();
    call->worker = worker;
    call->use_progress = options.use_progress;
    call->has_context = options.context != nullptr;
    call->context = options.context;
    call->kind = options.kind;
    if (!call->kind.isEmpty())
        call->serial = ++latest_request_[call->kind];
    call->deliver = std::move(deliver);

    // The window is the receiving context: every emission from the worker thread is queued to the GUI
    // thread and handled in the order of emission.
    if (call->use_progress)
        connect(worker, &CloudWorker::progress_signal, this, [this](int pct, const QString& msg) { _on_prog(pct, msg); });
    connect(worker, &CloudWorker::finished_signal, this, [this, call](const WorkerResult& res) { _cleanup_done(*call, res); });
    connect(worker, &CloudWorker::error_signal, this, [this, call](const QString& err) { _cleanup_err(*call, err); });
    // Only to release the worker once both its delivery and its thread are over.
    connect(worker, &QThread::finished, this, [this, call] {
        call->thread_ended = true;
        release_worker(*call);
    });
    worker->start();
}

void RozEdereZerodo::_on_prog(int pct, const QString& msg)
{
    progress_bar->setVisible(true);
    progress_bar->setValue(pct);  // a value outside 0-100 leaves the bar as it is
    lbl_status->setText(msg);
}

void RozEdereZerodo::_cleanup_done(AsyncCall& call, const WorkerResult& res)
{
    _active_workers.removeOne(call.worker);
    call.delivered = true;
    if (call.use_progress) {
        progress_bar->setValue(100);
        QTimer::singleShot(PROGRESS_HIDE_DELAY_MS, this, [this] { progress_bar->setVisible(false); });
    }
    release_worker(call);
    // A page that is gone, or a newer request of the same kind, makes this result stale.
    if (call.has_context && !call.context)
        return;
    if (!call.kind.isEmpty() && latest_request_[call.kind] != call.serial)
        return;
    // Nothing may escape a slot; a failing done step is reported like a failing operation.
    try {
        if (res)
            call.deliver(*res);
    } catch (const std::exception& e) {
        show_failure(QString::fromUtf8(e.what()));
    } catch (...) {
        show_failure(QString());
    }
}

void RozEdereZerodo::_cleanup_err(AsyncCall& call, const QString& err)
{
    _active_workers.removeOne(call.worker);
    call.delivered = true;
    release_worker(call);
    show_failure(err);
}

void RozEdereZerodo::show_failure(const QString& err)
{
    progress_bar->setVisible(false);
    lbl_status->setText(QStringLiteral("⚠ Hata: ") + err);
}

void RozEdereZerodo::release_worker(AsyncCall& call)
{
    if (!call.delivered || !call.thread_ended || call.released)
        return;
    call.released = true;
    unreleased_workers_.erase(call.worker);
    call.worker->deleteLater();
}

bool RozEdereZerodo::workers_still_running() const
{
    for (const CloudWorker* worker : unreleased_workers_)
        if (!worker->isFinished())
            return true;
    return false;
}

}  // namespace vev
