/*
 * Runs the engine against a fake server whose drive tree each test fills, then reads back what a
 * call left behind: local files, history records and the server's request log. Items are either
 * built by hand with file_item, which needs no request, or fetched with listed, which goes through
 * the engine. The log is split by listener: listed_folders reads the listings on 0,
 * second_port_requests the contents on 1. Both see everything since the log was last cleared, so a
 * test that counts one step in a loop clears it first.
 */
#pragma once

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/drive/cloud_item.h"
#include "cloud_engine/records/transfer_record.h"
#include "tests/listing/listing_test_support_p.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <utility>
#include <vector>

namespace vev_test {

// Test bytes whose pattern shifts as it goes, so swapped or repeated blocks show up. Byte 0 is 0,
// while byte 256 is (1792 + 1) & 0xFF = 1.
inline std::string seq_bytes(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

// Every progress call, in order.
struct ProgressLog {
    std::vector<std::pair<int, QString>> calls;
    // The callback keeps a pointer to this log, so the log must outlive the download and stay
    // where it is.
    vev::OneDriveEngine::ProgressCb cb()
    {
        return [this](int percent, const QString& message) { calls.emplace_back(percent, message); };
    }
};

inline std::string transfers_text(const std::vector<vev::TransferRecord>& records)
{
    std::string out;
    for (const auto& r : records)
        out += (r.direction + " | " + r.filename + " | " + r.size_str + " | " + r.status + " | " + r.detail)
                   .toStdString() +
               "\n";
    return out;
}

// A signed-in engine over a fresh drive, an empty history and a scratch folder for downloads.
class DownloadOnFake : public SignedInOnFake {
protected:
    void SetUp() override
    {
        SignedInOnFake::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so it has to be checked
        // here before going on.
        if (HasFatalFailure())
            return;
        QFile::remove(vev::TRANSFER_HISTORY_FILE());
        ASSERT_TRUE(scratch.isValid());
        // Only the path is set. The folder is not created here, so a download has to make it.
        dest = scratch.path() + QStringLiteral("/indirilen");
    }

    // A file in the drive and its CloudItem with a download address of the given shape.
    vev::CloudItem file_item(const std::string& path, const std::string& content, const std::string& mode = "exact")
    {
        const std::string id = server->with_drive([&](vev::fake::FakeDriveTree& d) { return d.add_file(path, content); });
        vev::CloudItem item;
        item.id = QString::fromStdString(id);
        item.name = QString::fromStdString(path.substr(path.rfind('/') + 1));
        item.path = QString::fromStdString(path);
        // Counted in UTF-8 bytes, not letters: "üç" has size 4.
        item.size = static_cast<qint64>(content.size());
        item.download_url = QString::fromStdString(server->second_origin() + "/dl/" + mode + "/" + id);
        return item;
    }

    // The listed CloudItem of a drive path, as a page would hand it over.
    vev::CloudItem listed(const QString& parent, const QString& name)
    {
        auto listing = engine->list_folder(parent);
        EXPECT_TRUE(listing.ok()) << listing.error().toStdString();
        for (const auto& item : listing.value())
            if (item.name == name)
                return item;
        // A fatal assertion cannot be used in a function that returns a value, so the test is
        // marked as failed and goes on with an empty item.
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }

    // Oldest first, the order in which they were written.
    std::vector<vev::TransferRecord> records_written() const
    {
        auto records = vev::OneDriveEngine::load_transfer_history();
        return {records.rbegin(), records.rend()};
    }

    std::vector<vev::fake::FakeRequest> second_port_requests() const
    {
        std::vector<vev::fake::FakeRequest> out;
        for (auto& r : server->requests())
            if (r.listener == 1)
                out.push_back(r);
        return out;
    }

    // Relative paths of everything below `dir`, hidden entries included, sorted; folders end in "/".
    static QStringList tree_of(const QString& dir)
    {
        QStringList out;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // next() must come before fileInfo(), which describes the entry just stepped to.
            const QString p = it.next();
            out << QDir(dir).relativeFilePath(p) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
        }
        out.sort();
        return out;
    }

    static std::string file_bytes(const QString& path)
    {
        QFile f(path);
        // The marker keeps a missing file apart from an empty one, which gives "".
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        const QByteArray all = f.readAll();
        return std::string(all.constData(), std::size_t(all.size()));
    }

    static void put_file(const QString& path, const std::string& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), qint64(bytes.size()));
    }

    // Drive paths whose children were asked for, in order ("/" for the root).
    std::vector<std::string> listed_folders() const
    {
        std::vector<std::string> out;
        for (const auto& r : server->requests()) {
            // The length is checked first, because size() - 9 would wrap around on a shorter path.
            if (r.listener != 0 || r.path.size() < 9 || r.path.compare(r.path.size() - 9, 9, "/children") != 0)
                continue;
            const std::string root = "/v1.0/me/drive/root";
            std::string middle = r.path.substr(root.size(), r.path.size() - root.size() - 9);
            // The root is asked for as root/children without colons, so nothing is left between
            // prefix and suffix.
            if (middle.empty()) {
                out.push_back("/");
                continue;
            }
            // ":/a%20b:" -> "/a b"
            middle = middle.substr(1, middle.size() - 2);
            out.push_back(QUrl::fromPercentEncoding(QByteArray::fromStdString(middle)).toStdString());
        }
        return out;
    }

    QTemporaryDir scratch;
    QString dest;
};

}  // namespace vev_test
