#include "cloud_engine/core/keychain_secret_store.h"

#include <QCoreApplication>
#include <QThread>

#include <qt5keychain/keychain.h>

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

// Makes the job on the keychain thread, starts it there and waits for its end. A job that outlives the
// wait finishes and deletes itself later; only the shared promise is left for it to fill.
template <typename JobT, typename Setup>
Answer run_job(const QString& service, const QString& key, Setup setup)
{
    // No session bus named: the store is unreachable. Asking anyway would make the bus client launch a
    // bus of its own (dbus-launch and a dbus-daemon that outlive us).
    if (!QCoreApplication::instance() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    const bool queued = QMetaObject::invokeMethod(
        keychain_context(),
        [service, key, setup, promise] {
            auto* job = new JobT(service);
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            job->setKey(key);
            setup(*job);
            QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* done) {
                Answer a;
                a.finished = true;
                a.error = done->error();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    a.text = read->textData();
                promise->set_value(std::move(a));
            });
            job->start();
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
    const Answer a = run_job<QKeychain::ReadPasswordJob>(service_, key, [](QKeychain::ReadPasswordJob&) {});
    if (a.finished && a.error == QKeychain::NoError)
        return {Status::ok, a.text.toStdString()};
    if (a.finished && a.error == QKeychain::EntryNotFound)
        return {Status::not_found, {}};
    return {Status::unavailable, {}};
}

SecretStore::Status KeychainSecretStore::write_secret(const QString& key, const std::string& value)
{
    const QString text = QString::fromStdString(value);
    const Answer a = run_job<QKeychain::WritePasswordJob>(
        service_, key, [text](QKeychain::WritePasswordJob& job) { job.setTextData(text); });
    return a.finished && a.error == QKeychain::NoError ? Status::ok : Status::unavailable;
}

SecretStore::Status KeychainSecretStore::delete_secret(const QString& key)
{
    const Answer a = run_job<QKeychain::DeletePasswordJob>(service_, key, [](QKeychain::DeletePasswordJob&) {});
    if (a.finished && a.error == QKeychain::NoError)
        return Status::ok;
    if (a.finished && a.error == QKeychain::EntryNotFound)
        return Status::not_found;
    return Status::unavailable;
}

}  // namespace vev
