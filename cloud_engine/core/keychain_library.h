#pragma once

#include <QString>

#include <qt5keychain/keychain.h>

namespace vev {

// QtKeychain's job operations, resolved when the credential store is first asked. The library and the
// D-Bus stack under it are loaded then rather than with the engine: a start without a stored secret never
// asks the store. The operations are the library's exported members, called with the object first as the
// Itanium C++ ABI passes it (the only ABI this build targets); each job is made in memory of our own and
// deletes itself once finished (auto-delete), as before.
struct KeychainLibrary {
    void (*make_read_job)(void* memory, const QString& service, QObject* parent);
    void (*make_write_job)(void* memory, const QString& service, QObject* parent);
    void (*make_delete_job)(void* memory, const QString& service, QObject* parent);
    void (*set_auto_delete)(QKeychain::Job* job, bool on);
    void (*set_insecure_fallback)(QKeychain::Job* job, bool on);
    void (*set_key)(QKeychain::Job* job, const QString& key);
    void (*set_text_data)(QKeychain::WritePasswordJob* job, const QString& text);
    void (*start)(QKeychain::Job* job);
    QKeychain::Error (*error)(const QKeychain::Job* job);
    QString (*text_data)(const QKeychain::ReadPasswordJob* job);
};

// Loads QtKeychain once per process; nullptr when the library or one of these operations is missing,
// which leaves the store unreachable.
const KeychainLibrary* keychain_library();

}  // namespace vev
