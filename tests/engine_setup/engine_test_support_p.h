/*
 * Gives the engine tests raw file access, permission bits, an in-memory secret store and a reset
 * of the engine's files. The file helpers fail no test themselves: they return a marker value or
 * stay silent, so the caller has to check the outcome.
 */
#pragma once

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/core/secret_store.h"
#include "tests/app_support/file_size_limit_p.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <csignal>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vev_test {

// A file that cannot be opened gives a marker text, so a missing file and an empty one compare
// unequal.
inline QByteArray read_bytes(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void write_bytes(const QString& p, const QByteArray& bytes)
{
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

inline unsigned mode_of(const QString& p)
{
    struct stat st {};
    // Zero stands for a failed stat; the mask below drops the file type bits.
    if (::stat(QFile::encodeName(p).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A credential store held in memory; `refuse_writes` plays a store that is present but says no.
class MemoryStore : public vev::SecretStore {
public:
    ReadResult read_secret(const QString& key) override
    {
        std::lock_guard g(m_);
        const auto it = values.find(key);
        if (it == values.end())
            return {Status::not_found, {}};
        return {Status::ok, it->second};
    }
    Status write_secret(const QString& key, const std::string& value) override
    {
        std::lock_guard g(m_);
        if (refuse_writes)
            return Status::unavailable;
        values[key] = value;
        return Status::ok;
    }
    Status delete_secret(const QString& key) override
    {
        std::lock_guard g(m_);
        return values.erase(key) ? Status::ok : Status::not_found;
    }

    // Tests use this map directly, without the lock, so they may do so only while no other thread
    // is using the store.
    std::map<QString, std::string> values;
    bool refuse_writes = false;

private:
    std::mutex m_;
};

// Each engine test starts with no settings and no token file.
inline void clear_engine_files()
{
    QFile::remove(vev::SETTINGS_FILE());
    QFile::remove(vev::TOKEN_FILE());
    // A test may have left a folder at either path, which QFile::remove cannot delete.
    QDir(vev::TOKEN_FILE()).removeRecursively();
    QDir(vev::SETTINGS_FILE()).removeRecursively();
}

}  // namespace vev_test
