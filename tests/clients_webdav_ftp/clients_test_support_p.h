#pragma once
// Shared by the WebDAV and FTP client tests: a bridge over an engine without a credential store,
// peer settings from the environment, and files checked by hash without holding them whole.

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/core/secret_store.h"
#include "cloud_engine/onedrive_engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace clients_test {

struct NoSecrets : vev::SecretStore {
    ReadResult read_secret(const QString&) override { return {}; }
    Status write_secret(const QString&, const std::string&) override { return Status::unavailable; }
    Status delete_secret(const QString&) override { return Status::unavailable; }
};

inline std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

inline QString q(const std::string& text) { return QString::fromStdString(text); }

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        onedrive = std::make_unique<vev::OneDriveEngine>(std::make_shared<NoSecrets>());
        bridge = std::make_unique<vev::MultiCloudBridgeEngine>(*onedrive);
    }

    QString local(const QString& name) const { return scratch.filePath(name); }

    QTemporaryDir scratch;
    std::unique_ptr<vev::OneDriveEngine> onedrive;
    std::unique_ptr<vev::MultiCloudBridgeEngine> bridge;
};

// A name no other test (or parallel copy of the suite) uses.
inline QString unique_name(const char* prefix)
{
    return QString::fromLatin1(prefix) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// `size` bytes of a pattern that differs per offset, written in blocks.
inline void write_pattern(const QString& path, std::uint64_t size, char seed = 'a')
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray block(1 << 20, '\0');
    std::uint64_t done = 0;
    while (done < size) {
        const int n = int(std::min<std::uint64_t>(std::uint64_t(block.size()), size - done));
        for (int i = 0; i < n; ++i)
            block[i] = char(seed + (done + std::uint64_t(i)) * 7 % 23);
        ASSERT_EQ(file.write(block.constData(), n), n);
        done += std::uint64_t(n);
    }
}

inline void write_text(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray sha1_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result().toHex();
}

inline QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// Files in a folder whose names end in ".part" (left-over temp files).
inline int part_files(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).size();
}

}  // namespace clients_test

namespace clients_test {

// Peak resident memory of this process so far, in bytes (0 when unknown).
inline std::uint64_t peak_rss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toULongLong() * 1024u;
    }
    return 0;
}

// The kernel counts resident pages per thread and folds them in late, so the mark read twice can come
// out a few KiB lower the second time: a drop counts as no growth, not as a wrapped-around huge one.
inline std::uint64_t peak_rss_growth(std::uint64_t before)
{
    const std::uint64_t after = peak_rss();
    return after > before ? after - before : 0;
}

constexpr std::uint64_t kLargeFile = 64u * 1024u * 1024u;
// A transfer of kLargeFile may raise the peak by less than half of it: no whole file in memory.
constexpr std::uint64_t kStreamingHeadroom = kLargeFile / 2;

}  // namespace clients_test
