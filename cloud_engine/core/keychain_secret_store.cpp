#include "cloud_engine/core/keychain_secret_store.h"

#include "cloud_engine/core/keychain_library.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace vev {

namespace {

// A store that waits for an unlock prompt longer than this counts as unreachable for this call.
constexpr auto kJobTimeout = std::chrono::seconds(30);

struct Answer {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// The one thread that talks to the credential store. Never stopped or destroyed: it may still be
// waiting on the store when the process ends.
QObject* keychain_context()
{
    static std::mutex m;
    static QObject* context = nullptr;
    std::lock_guard guard(m);
    if (!context) {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        thread->start();
        context = new QObject;
        context->moveToThread(thread);
    }
    return context;
}

enum class JobKind { read, write, remove };

// Hears the end of one job on the keychain thread and hands its answer to the waiting caller. A child of
// the job, so it goes when the finished job deletes itself.
class JobWatcher : public QObject {
    Q_OBJECT
public:
    JobWatcher(const KeychainLibrary& lib, JobKind kind, std::shared_ptr<std::promise<Answer>> promise,
               QKeychain::Job* job)
        : QObject(job), lib_(lib), kind_(kind), promise_(std::move(promise)), job_(job)
    {
    }

public Q_SLOTS:
    // Takes none of the signal's arguments: naming the job type here would need the library's meta-object.
    void job_finished()
    {
        Answer a;
        a.finished = true;
        a.error = lib_.error(job_);
        if (kind_ == JobKind::read)
            a.text = lib_.text_data(static_cast<const QKeychain::ReadPasswordJob*>(job_));
        promise_->set_value(std::move(a));
    }

private:
    const KeychainLibrary& lib_;
    JobKind kind_;
    std::shared_ptr<std::promise<Answer>> promise_;
    QKeychain::Job* job_;
};

QKeychain::Job* make_job(const KeychainLibrary& lib, JobKind kind, const QString& service)
{
    switch (kind) {
    case JobKind::read: {
        void* memory = ::operator new(sizeof(QKeychain::ReadPasswordJob));
        lib.make_read_job(memory, service, nullptr);
        return static_cast<QKeychain::ReadPasswordJob*>(memory);
    }
    case JobKind::write: {
        void* memory = ::operator new(sizeof(QKeychain::WritePasswordJob));
        lib.make_write_job(memory, service, nullptr);
        return static_cast<QKeychain::WritePasswordJob*>(memory);
    }
    case JobKind::remove:
        break;
    }
    void* memory = ::operator new(sizeof(QKeychain::DeletePasswordJob));
    lib.make_delete_job(memory, service, nullptr);
    return static_cast<QKeychain::DeletePasswordJob*>(memory);
}

// Makes the job on the keychain thread, starts it there and waits for its end. A job that outlives the
// wait finishes and deletes itself later; only the shared promise is left for it to fill.
Answer run_job(const QString& service, const QString& key, JobKind kind, const QString& text = QString())
{
    // No session bus named: the store is unreachable. Asking anyway would make the bus client launch a
    // bus of its own (dbus-launch and a dbus-daemon that outlive us).
    if (!QCoreApplication::instance() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    const KeychainLibrary* lib = keychain_library();
    if (!lib)
        return {};
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    const bool queued = QMetaObject::invokeMethod(
        keychain_context(),
        [lib, service, key, kind, text, promise] {
            QKeychain::Job* job = make_job(*lib, kind, service);
            lib->set_auto_delete(job, true);
            lib->set_insecure_fallback(job, false);
            lib->set_key(job, key);
            if (kind == JobKind::write)
                lib->set_text_data(static_cast<QKeychain::WritePasswordJob*>(job), text);
            auto* watcher = new JobWatcher(*lib, kind, promise, job);
            QObject::connect(job, SIGNAL(finished(QKeychain::Job*)), watcher, SLOT(job_finished()));
            lib->start(job);
        },
        Qt::QueuedConnection);
    if (!queued || future.wait_for(kJobTimeout) != std::future_status::ready)
        return {};
    return future.get();
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

SecretStore::ReadResult KeychainSecretStore::read_secret(const QString& key)
{
    const Answer a = run_job(service_, key, JobKind::read);
    if (a.finished && a.error == QKeychain::NoError)
        return {Status::ok, a.text.toStdString()};
    if (a.finished && a.error == QKeychain::EntryNotFound)
        return {Status::not_found, {}};
    return {Status::unavailable, {}};
}

SecretStore::Status KeychainSecretStore::write_secret(const QString& key, const std::string& value)
{
    const QString text = QString::fromStdString(value);
    const Answer a = run_job(service_, key, JobKind::write, text);
    return a.finished && a.error == QKeychain::NoError ? Status::ok : Status::unavailable;
}

SecretStore::Status KeychainSecretStore::delete_secret(const QString& key)
{
    const Answer a = run_job(service_, key, JobKind::remove);
    if (a.finished && a.error == QKeychain::NoError)
        return Status::ok;
    if (a.finished && a.error == QKeychain::EntryNotFound)
        return Status::not_found;
    return Status::unavailable;
}

}  // namespace vev

#include "keychain_secret_store.moc"
