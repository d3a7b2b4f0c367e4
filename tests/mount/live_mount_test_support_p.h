#pragma once

#include "bridge_engine/mount/local_mount_manager.h"
#include "cloud_engine/net/url_codec.h"
#include "tests/backup_run/backup_run_test_support_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vev_test {

// A signed-in engine on the fake, the mount folder "bulut" in the scratch folder, the OneDrive folder
// /Bulut, and a manager whose watcher looks every few milliseconds. Each look ends with a call that
// counts it, so a test waits for looks instead of time.
class LiveMountOnFake : public BackupRunOnFake {
protected:
    void SetUp() override
    {
        BackupRunOnFake::SetUp();
        if (HasFatalFailure())
            return;
        server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Bulut"); });
        mount = local(QStringLiteral("bulut"));
        engine->save_settings({{"mount_local_dir", mount.toStdString()}});
        mgr = std::make_unique<vev::LocalMountManager>(*engine);
        mgr->set_watch_tuning({std::chrono::milliseconds(15), [this] { after_poll(); }});
    }

    void TearDown() override { mgr.reset(); }

    // Runs on the watcher thread after each look, and `each_poll` with the look's number.
    void after_poll()
    {
        std::function<void(int)> action;
        int number = 0;
        {
            std::lock_guard lock(poll_mutex);
            action = each_poll;
            number = poll_count;
            poll_threads.push_back(std::this_thread::get_id());
        }
        if (action)
            action(number);
        {
            std::lock_guard lock(poll_mutex);
            ++poll_count;
        }
        poll_cv.notify_all();
    }

    void on_each_poll(std::function<void(int)> action)
    {
        std::lock_guard lock(poll_mutex);
        each_poll = std::move(action);
    }

    // Waits until `n` more looks have ended: with n = 3 at least two whole looks began after a change
    // made before the call, so a file that then holds still has been seen twice and sent.
    void polls(int n)
    {
        std::unique_lock lock(poll_mutex);
        const int target = poll_count + n;
        // The deadline only turns a hang into a failure.
        if (!poll_cv.wait_for(lock, std::chrono::seconds(60), [&] { return poll_count >= target; }))
            ADD_FAILURE() << "the watcher stopped looking";
    }

    int polls_so_far()
    {
        std::lock_guard lock(poll_mutex);
        return poll_count;
    }

    vev::MessageResult start(const QString& remote = QStringLiteral("/Bulut"), bool initial_pull = false)
    {
        return mgr->start_live_folder_mount(remote, initial_pull, recorder());
    }

    QString in_mount(const QString& relative) const { return mount + QLatin1Char('/') + relative; }

    void mount_file(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = in_mount(relative);
        QDir().mkpath(QFileInfo(path).path());
        write_bytes(path, bytes);
    }

    // Modification time at `when` seconds since the epoch, fractions kept.
    static void set_mtime_at(const QString& path, double when)
    {
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(std::floor(when));
        times[0].tv_nsec = static_cast<long>((when - std::floor(when)) * 1e9);
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    static void set_mtime(const QString& path, double seconds_from_now) { set_mtime_at(path, now_s() + seconds_from_now); }

    static double mtime_of(const QString& path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    }

    // Decoded OneDrive paths of the files sent since the log was last cleared, in order.
    std::vector<std::string> uploads() const
    {
        std::vector<std::string> out;
        const std::string prefix = "/v1.0/me/drive/root:";
        for (const auto& r : server->requests()) {
            if (r.listener != 0 || r.path.rfind(prefix, 0) != 0)
                continue;
            const std::string rest = vev::percent_decode(r.path.substr(prefix.size()));
            for (const std::string suffix : {":/content", ":/createUploadSession"})
                if (rest.size() > suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0)
                    out.push_back(rest.substr(0, rest.size() - suffix.size()));
        }
        return out;
    }

    std::size_t requests_with(const std::string& method) const { return graph_requests(method).size(); }

    std::string remote_content(const std::string& path) const
    {
        return server->with_drive([&](vev::fake::FakeDriveTree& d) {
            const auto* item = d.find_by_path(path);
            return item ? (item->has_content ? item->content : "<" + std::to_string(item->size) + " bytes>")
                        : std::string("<missing>");
        });
    }

    // Names of the items directly in a OneDrive folder, in the drive's order.
    std::vector<std::string> remote_names(const std::string& folder) const
    {
        return server->with_drive([&](vev::fake::FakeDriveTree& d) {
            std::vector<std::string> out;
            if (const auto* parent = d.find_by_path(folder))
                for (const auto* child : d.children(parent->id))
                    out.push_back(child->name);
            return out;
        });
    }

    QString mount;
    std::unique_ptr<vev::LocalMountManager> mgr;

    std::mutex poll_mutex;
    std::condition_variable poll_cv;
    int poll_count = 0;
    std::vector<std::thread::id> poll_threads;
    std::function<void(int)> each_poll;
};

}  // namespace vev_test
