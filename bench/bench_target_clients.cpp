// One WebDAV or FTP target-client call against the real peers, timed inside the process, with how
// far its peak memory rose. Prints key=value lines for scripts/bench.sh.
//   bench_target_clients webdav-list FOLDER
//   bench_target_clients webdav-upload LOCAL_FILE REMOTE_DIR
//   bench_target_clients webdav-download REMOTE_FILE LOCAL_FILE
//   bench_target_clients ftp-upload LOCAL_FILE REMOTE_DIR
//   bench_target_clients ftp-download REMOTE_FILE LOCAL_FILE
//   bench_target_clients cross-to-webdav ONEDRIVE_FOLDER REMOTE_DIR
//     (a cross backup from the fake OneDrive that VEV_GRAPH_ROOT names, signed in through HOME's token
//     file; also prints the peak bytes under the temporary folder)
// The peers come from VEV_PEER_DAV_URL/_USER/_PASS and VEV_PEER_FTP_PORT/_USER/_PASS.
#include "bench/bench_common.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/core/secret_store.h"
#include "cloud_engine/onedrive_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>
#include <iostream>
#include <memory>
#include <string>

namespace {

using vev::bench::decimal;
using vev::bench::integer;

struct NoStore : vev::SecretStore {
    ReadResult read_secret(const QString&) override { return {}; }
    Status write_secret(const QString&, const std::string&) override { return Status::unavailable; }
    Status delete_secret(const QString&) override { return Status::unavailable; }
};

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }
QString arg(char** argv, int i) { return QString::fromLocal8Bit(argv[i]); }

// Bytes of every file under the cross backup's per-file folders in the temporary directory.
std::uint64_t temp_bytes()
{
    std::uint64_t total = 0;
    QDirIterator it(QDir::tempPath(), {QStringLiteral("vev-cross-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QDirIterator files(it.next(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            total += static_cast<std::uint64_t>(QFileInfo(files.next()).size());
    }
    return total;
}

int fail(const std::string& why)
{
    std::cerr << "bench_target_clients: " << why << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return fail("usage: see the top of bench_target_clients.cpp");
    const std::string mode = argv[1];
    vev::OneDriveEngine onedrive(std::make_shared<NoStore>());
    vev::MultiCloudBridgeEngine bridge(onedrive);
    vev::MultiCloudTarget dav{"bench", "bench", "webdav", env("VEV_PEER_DAV_URL"), 0, env("VEV_PEER_DAV_USER"),
                              env("VEV_PEER_DAV_PASS")};
    vev::MultiCloudTarget ftp{"bench", "bench", "ftp", "127.0.0.1", env("VEV_PEER_FTP_PORT").toInt(),
                              env("VEV_PEER_FTP_USER"), env("VEV_PEER_FTP_PASS")};

    std::size_t items = 0;
    std::atomic<std::uint64_t> peak_temp{0};
    QString error;
    bool ok = false;
    const std::uint64_t before = vev::bench::reset_peak_rss();
    const double start = vev::bench::now_seconds();
    try {
        if (mode == "webdav-list") {
            const vev::TargetListing listing = bridge._webdav_list(dav, arg(argv, 2));
            ok = listing.ok();
            items = listing.value().size();
            error = listing.error();
        } else if (argc < 4) {
            return fail(mode + " needs two arguments");
        } else {
            vev::MessageResult r = vev::MessageResult::failure(QStringLiteral("unknown mode"));
            if (mode == "cross-to-webdav") {
                std::atomic<bool> done{false};
                std::thread sampler([&] {
                    while (!done) {
                        peak_temp = std::max<std::uint64_t>(peak_temp, temp_bytes());
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
                r = bridge.run_cross_backup(dav, arg(argv, 2), arg(argv, 3), QStringLiteral("onedrive_to_target"));
                done = true;
                sampler.join();
            } else if (mode == "webdav-upload")
                r = bridge._webdav_upload_file(dav, arg(argv, 2), arg(argv, 3));
            else if (mode == "webdav-download")
                r = bridge._webdav_download_file(dav, arg(argv, 2), arg(argv, 3));
            else if (mode == "ftp-upload")
                r = bridge._ftp_upload_file(ftp, arg(argv, 2), arg(argv, 3));
            else if (mode == "ftp-download")
                r = bridge._ftp_download_file(ftp, arg(argv, 2), arg(argv, 3));
            ok = r.ok();
            error = r.error();
        }
    } catch (const std::exception& e) {
        return fail(std::string("raised: ") + e.what());
    }
    const double seconds = vev::bench::now_seconds() - start;
    const std::uint64_t peak = vev::bench::status_kib("VmHWM:");
    if (!ok)
        return fail("failed: " + error.toStdString());
    std::cout << "seconds=" << decimal(seconds, 6) << "\nrss_growth_kib=" << integer(peak > before ? peak - before : 0)
              << "\nitems=" << integer(items) << "\npeak_temp_bytes=" << integer(peak_temp) << "\n";
    return 0;
}
