// One engine operation against the fake server, timed inside the process, with how far its peak
// memory rose above what it held before. Prints key=value lines for scripts/bench.sh.
//   bench_engine download REMOTE_FILE DEST_DIR
//   bench_engine upload LOCAL_FILE REMOTE_FOLDER
//   bench_engine list REMOTE_FOLDER
//   bench_engine history RECORDS APPENDS      (the median of APPENDS appends to a file of RECORDS)
//   bench_engine mkfiles LOCAL_DIR COUNT      (file_0000... of i * 10 bytes, as the fake's --files has them)
//   bench_engine backup LOCAL_DIR REMOTE_DIR  (one pc_to_cloud run of an unstored profile)
//   bench_engine page-parse RUNS PAGE_FILE... (recorded listing pages read by both page parsers: medians)
// The fake's address comes from VEV_GRAPH_ROOT and VEV_LOGIN_ROOT, the access token from VEV_BENCH_TOKEN.
#include "bench/bench_common.h"
#include "cloud_engine/core/secret_store.h"
#include "cloud_engine/drive/drive_page_reader.h"
#include "cloud_engine/net/curl_library.h"
#include "cloud_engine/onedrive_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using vev::bench::decimal;
using vev::bench::integer;

// Tokens held in memory: the benchmark measures the drive operations, not the desktop store.
class MemoryStore : public vev::SecretStore {
public:
    // An absent key is reported as not_found, which keeps it distinct from a stored value that is
    // empty.
    ReadResult read_secret(const QString& key) override
    {
        const auto it = values_.find(key);
        return it == values_.end() ? ReadResult{Status::not_found, {}} : ReadResult{Status::ok, it->second};
    }
    Status write_secret(const QString& key, const std::string& value) override
    {
        // Writing a key again replaces its earlier value.
        values_[key] = value;
        return Status::ok;
    }
    Status delete_secret(const QString& key) override
    {
        // Deleting a key that is not there also counts as ok.
        values_.erase(key);
        return Status::ok;
    }

private:
    std::map<QString, std::string> values_;
};

// Goes to stderr so that stdout carries only key=value lines. The returned 1 lets a caller in main
// end with one return statement.
int fail(const std::string& why)
{
    std::cerr << "bench_engine: " << why << "\n";
    return 1;
}

struct Measured {
    double seconds = 0.0;
    std::uint64_t rss_growth_kib = 0;
};

// Sets the kernel's peak mark back, runs the operation once, then reads how high the mark rose.
// The clock stops before the status file is read, so that read is not part of the time.
template <typename F>
Measured measure(F&& operation)
{
    const std::uint64_t before = vev::bench::reset_peak_rss();
    const double start = vev::bench::now_seconds();
    operation();
    Measured m;
    m.seconds = vev::bench::now_seconds() - start;
    const std::uint64_t peak = vev::bench::status_kib("VmHWM:");
    // With 40000 KiB before and a peak of 52000 the growth is 12000. The comparison keeps the
    // unsigned subtraction from wrapping when the peak reads lower, for instance 0 because the
    // status file was unreadable.
    m.rss_growth_kib = peak > before ? peak - before : 0;
    return m;
}

void report(const Measured& m)
{
    std::cout << "seconds=" << decimal(m.seconds, 6) << "\nrss_growth_kib=" << integer(m.rss_growth_kib) << "\n";
}

// Decodes by the locale, so paths with non-ASCII letters survive. The caller must have checked
// that i is below argc.
QString arg(char** argv, int i) { return QString::fromLocal8Bit(argv[i]); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Every mode takes at least one operand, so argv[2] can be read from here on; modes with a
    // second operand check for it themselves.
    if (argc < 3)
        return fail("usage: bench_engine download|upload|list|history ...");
    const std::string mode = argv[1];

    // The modes history, mkfiles and page-parse send no request and come before the token check,
    // so they run without VEV_BENCH_TOKEN.
    if (mode == "history") {
        if (argc < 4)
            return fail("history RECORDS APPENDS");
        const int records = std::atoi(argv[2]);
        const int appends = std::atoi(argv[3]);
        const QString detail = QStringLiteral("kıyas kaydı");
        // Fills the history first, untimed, so that the appends measured below meet a file that
        // already has records.
        for (int i = 0; i < records; ++i)
            vev::OneDriveEngine::_append_transfer_history(QStringLiteral("Yükleme"), QStringLiteral("dosya.bin"),
                                                          QStringLiteral("1.0 MB"), QStringLiteral("Başarılı"), detail);
        // Each append is timed on its own and the median reported, so a single slow write does not
        // shift the result. With 0 appends the median is 0.
        std::vector<double> times;
        for (int i = 0; i < appends; ++i) {
            const double start = vev::bench::now_seconds();
            vev::OneDriveEngine::_append_transfer_history(QStringLiteral("Yükleme"), QStringLiteral("dosya.bin"),
                                                          QStringLiteral("1.0 MB"), QStringLiteral("Başarılı"), detail);
            times.push_back(vev::bench::now_seconds() - start);
        }
        // The count is read back from the history rather than computed from the arguments.
        std::cout << "seconds=" << decimal(vev::bench::median(times), 6)
                  << "\nrecords=" << integer(vev::OneDriveEngine::load_transfer_history().size()) << "\n";
        return 0;
    }

    if (mode == "mkfiles") {
        if (argc < 4)
            return fail("mkfiles LOCAL_DIR COUNT");
        const QString dir = arg(argv, 2);
        QDir().mkpath(dir);
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            QString name = QString::number(i);
            // Pads to four digits: 7 becomes file_0007. For 12345 the min caps the length at 4, so
            // no zeros are added and the count cannot turn negative, giving file_12345.
            name = QStringLiteral("file_") + QString(4 - std::min(4, int(name.size())), QLatin1Char('0')) + name;
            QFile f(dir + QLatin1Char('/') + name);
            // Resizing sets the length without writing content: file 0 is empty and file 7 has 70
            // bytes.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(qint64(i) * 10))
                return fail("cannot write " + name.toStdString());
        }
        return 0;
    }

    if (mode == "page-parse") {
        if (argc < 4)
            return fail("page-parse RUNS PAGE_FILE...");
        // At least one run, so the medians below are never taken of an empty list.
        const int runs = std::max(1, std::atoi(argv[2]));
        std::vector<std::string> pages;
        for (int i = 3; i < argc; ++i) {
            QFile f(arg(argv, i));
            if (!f.open(QIODevice::ReadOnly))
                return fail("cannot read " + std::string(argv[i]));
            // The pages are held in memory before any timing, which keeps disk reads out of the
            // parsers' figures.
            pages.push_back(f.readAll().toStdString());
        }
        // Every page of one listing into one vector, as list_folder reads them.
        const auto read_all = [&](vev::PageParser parser, std::size_t& items) {
            // A fresh vector for every run, so both parsers pay for its growth alike. It is freed
            // after the clock has stopped.
            std::vector<vev::CloudItem> out;
            const double start = vev::bench::now_seconds();
            // An unreadable page ends the run with -1.0, a value no real duration can have, and
            // leaves the item count untouched.
            for (const std::string& page : pages)
                if (!vev::read_drive_page(page, QStringLiteral("/bench_list"), out, parser).readable)
                    return -1.0;
            const double seconds = vev::bench::now_seconds() - start;
            items = out.size();
            return seconds;
        };
        std::vector<double> sax;
        std::vector<double> on_demand;
        std::size_t sax_items = 0;
        std::size_t on_demand_items = 0;
        // The parsers take turns, so a change in the machine's load during the benchmark affects
        // both.
        for (int i = 0; i < runs; ++i) {
            sax.push_back(read_all(vev::PageParser::sax, sax_items));
            on_demand.push_back(read_all(vev::PageParser::on_demand, on_demand_items));
        }
        // A negative median means that a parser could not read the pages. The item counts compared
        // are those of the last run that succeeded.
        if (sax_items != on_demand_items || vev::bench::median(sax) < 0 || vev::bench::median(on_demand) < 0)
            return fail("the parsers disagree on the pages");
        // The start value is a size_t on purpose: its type is the type of the sum, and a plain 0
        // would add up in int.
        const std::size_t bytes = std::accumulate(pages.begin(), pages.end(), std::size_t{0},
                                                  [](std::size_t n, const std::string& p) { return n + p.size(); });
        std::cout << "sax_seconds=" << decimal(vev::bench::median(sax), 6)
                  << "\non_demand_seconds=" << decimal(vev::bench::median(on_demand), 6) << "\nitems=" << integer(sax_items)
                  << "\nbytes=" << integer(bytes) << "\n";
        return 0;
    }

    // A variable that is set but empty is refused like a missing one.
    const char* token = std::getenv("VEV_BENCH_TOKEN");
    if (!token || !*token)
        return fail("VEV_BENCH_TOKEN is not set");
    // libcurl is opened by the first request; curl's own figures also start after its loading.
    (void)vev::curl::library();
    vev::OneDriveEngine engine(std::make_shared<MemoryStore>());
    // The memory store starts empty, so the tokens have to be saved before the first request.
    engine._save_tokens(vev::OneDriveEngine::Json{
        {"access_token", token}, {"refresh_token", "bench-refresh"}, {"expires_in", 3600}});

    if (mode == "list") {
        std::size_t items = 0;
        bool ok = false;
        QString error;
        // The listing lives and dies inside the measured call, so freeing it counts too; only the
        // item count or the error text gets out.
        const Measured m = measure([&] {
            auto listing = engine.list_folder(arg(argv, 2));
            ok = listing.ok();
            if (ok)
                items = listing.value().size();
            else
                error = listing.error();
        });
        if (!ok)
            return fail("listing failed: " + error.toStdString());
        report(m);
        std::cout << "items=" << integer(items) << "\n";
        return 0;
    }
    if (mode == "download") {
        if (argc < 4)
            return fail("download REMOTE_FILE DEST_DIR");
        const QString remote = arg(argv, 2);
        const QFileInfo remote_info(remote);
        // "/a/b.bin" gives "/a", while "/b.bin" gives an empty text that is turned into "/" below.
        // The path must contain a slash, since without one left(-1) returns the whole text.
        QString parent = remote.left(remote.lastIndexOf(QLatin1Char('/')));
        if (parent.isEmpty())
            parent = QStringLiteral("/");
        // Finding the item is preparation and stays outside the measurement.
        auto listing = engine.list_folder(parent);
        if (!listing.ok())
            return fail("listing failed: " + listing.error().toStdString());
        // Points into the listing, which therefore has to stay alive until the download is over.
        // Names are compared exactly.
        const vev::CloudItem* item = nullptr;
        for (const auto& it : listing.value())
            if (it.name == remote_info.fileName())
                item = &it;
        if (!item)
            return fail("not in the drive: " + remote.toStdString());
        // Only a starting value, since the result is assigned inside the measured lambda.
        vev::MessageResult r = vev::MessageResult::failure(QString());
        const Measured m = measure([&] { r = engine.download_item(*item, arg(argv, 3)); });
        if (!r.ok())
            return fail("download failed: " + r.error().toStdString());
        report(m);
        return 0;
    }
    if (mode == "upload") {
        if (argc < 4)
            return fail("upload LOCAL_FILE REMOTE_FOLDER");
        vev::MessageResult r = vev::MessageResult::failure(QString());
        // The outcome is checked after measuring, and a failed upload prints no figures.
        const Measured m = measure([&] { r = engine.upload_path(arg(argv, 2), arg(argv, 3)); });
        if (!r.ok())
            return fail("upload failed: " + r.error().toStdString());
        report(m);
        return 0;
    }
    if (mode == "backup") {
        if (argc < 4)
            return fail("backup LOCAL_DIR REMOTE_DIR");
        // Built here and handed straight to the run, without being saved; fields not set below
        // keep their defaults.
        vev::BackupProfile profile;
        profile.id = QStringLiteral("prof_bench");
        profile.name = QStringLiteral("Kıyas");
        profile.local_dir = arg(argv, 2);
        profile.remote_dir = arg(argv, 3);
        profile.direction = QStringLiteral("pc_to_cloud");
        vev::MessageResult r = vev::MessageResult::failure(QString());
        const Measured m = measure([&] { r = engine.run_backup_profile(profile); });
        report(m);
        // Unlike the other drive modes, a failed run still prints its figures and exits with 0, so
        // the caller has to look at the ok line.
        std::cout << "ok=" << (r.ok() ? "1" : "0") << "\n";
        return 0;
    }
    // Reached only with a token set; without one, a misspelt mode is reported as the missing
    // token.
    return fail("unknown mode " + mode);
}
