/*
 * Gives each upload test a signed-in engine on a clean fake drive, builds its local files and
 * reads back what arrived. A test writes files below tmp, passes their path and perhaps recorder()
 * to the engine, then looks at requests, the drive tree, the saved history or the collected
 * progress. The server and the history file outlast a single test, so SetUp resets both before
 * signing in. The scratch folder and the progress list belong to the fixture object and start
 * fresh with it.
 */
#pragma once

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/graph/graph_test_support_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace vev_test {

using Progress = std::vector<std::pair<int, QString>>;

// A signed-in engine on the shared fake, an empty history and a scratch folder for local files.
class UploadOnFake : public EngineOnFake {
protected:
    void SetUp() override
    {
        EngineOnFake::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the lines below would go on with a server that may not be up.
        if (HasFatalFailure())
            return;
        QFile::remove(vev::TRANSFER_HISTORY_FILE());
        server->with_drive([](vev::fake::FakeDriveTree& d) { d = vev::fake::FakeDriveTree(); });
        ASSERT_TRUE(tmp.isValid());
        sign_in(Json{{"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh-token"}, {"expires_in", 3600}});
    }

    QString local(const QString& relative) const { return tmp.path() + QLatin1Char('/') + relative; }

    // Zeros without disk blocks: size boundaries cost nothing.
    QString sparse_file(const QString& relative, qint64 size) const
    {
        const QString path = local(relative);
        // QFile creates no folders, so the parents of a nested path have to be made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_TRUE(f.resize(size));
        return path;
    }

    // Bytes that differ at every offset of a chunk, so a chunk sent from the wrong place shows.
    QString pattern_file(const QString& relative, qint64 size) const
    {
        const QString path = local(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray block(1 << 20, '\0');
        // A fixed start value gives the same bytes on every run. The state carries on from one
        // block to the next, so the file does not just repeat its first MiB.
        std::uint32_t state = 12345;
        for (qint64 written = 0; written < size;) {
            for (char& c : block) {
                // Unsigned overflow wraps, which the generator relies on. The top byte is taken
                // because the low bits of such a generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                c = static_cast<char>(state >> 24);
            }
            // The last block is cut to what remains: 1.5 MiB is written as 1 MiB and then 512 KiB.
            const qint64 n = std::min<qint64>(block.size(), size - written);
            f.write(block.constData(), n);
            written += n;
        }
        return path;
    }

    QString text_file(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = local(relative);
        QDir().mkpath(QFileInfo(path).path());
        write_bytes(path, bytes);
        return path;
    }

    // The file is hashed through the device, not loaded whole, which suits large files. The text
    // for an unreadable file can equal no hex digest, so a comparison fails instead of passing by
    // chance.
    static std::string sha1_of(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return "<unreadable>";
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(&f);
        return hash.result().toHex().toStdString();
    }

    // The callback holds this fixture's pointer and must not be called after the test. Calls are
    // appended, so two uploads with it in one test share one list.
    vev::ProgressCallback recorder()
    {
        return [this](int percent, const QString& message) { progress.emplace_back(percent, message); };
    }

    std::vector<vev::fake::FakeRequest> second_port_requests() const
    {
        std::vector<vev::fake::FakeRequest> out;
        for (auto& r : server->requests())
            if (r.listener == 1)
                out.push_back(r);
        return out;
    }

    // A request without the header still gets an entry, so positions in this list match those of
    // second_port_requests().
    std::vector<std::string> chunk_ranges() const
    {
        std::vector<std::string> out;
        for (const auto& r : second_port_requests())
            out.push_back(r.header("Content-Range").value_or("<none>"));
        return out;
    }

    // Requests on the second port are left out, whatever their method.
    std::vector<vev::fake::FakeRequest> graph_requests(const std::string& method) const
    {
        std::vector<vev::fake::FakeRequest> out;
        for (auto& r : server->requests())
            if (r.listener == 0 && r.method == method)
                out.push_back(r);
        return out;
    }

    // Null when the drive has no such path, so check it before reading a field.
    const vev::fake::FakeItem* remote_item(const std::string& path) const
    {
        return server->with_drive([&](vev::fake::FakeDriveTree& d) { return d.find_by_path(path); });
    }

    static std::vector<vev::TransferRecord> history() { return vev::OneDriveEngine::load_transfer_history(); }

    QTemporaryDir tmp;
    Progress progress;
};

// (status, filename, size_str, detail) of a record, for compact expectations.
inline std::vector<std::string> summary(const vev::TransferRecord& r)
{
    return {r.direction.toStdString(), r.filename.toStdString(), r.size_str.toStdString(), r.status.toStdString(),
            r.detail.toStdString()};
}

}  // namespace vev_test
