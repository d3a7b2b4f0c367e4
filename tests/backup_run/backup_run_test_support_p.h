#pragma once

#include "cloud_engine/records/backup_profile.h"
#include "tests/upload/upload_test_support_p.h"

#include <QDir>
#include <QFile>
#include <map>
#include <string>
#include <vector>

namespace vev_test {

// A signed-in engine on the fake, an empty history, no profiles file and a local folder "yerel" under
// the scratch folder; the OneDrive side starts empty.
class BackupRunOnFake : public UploadOnFake {
  protected:
    void SetUp() override
    {
        UploadOnFake::SetUp();
        if (HasFatalFailure())
            return;
        QFile::remove(vev::BACKUP_PROFILES_FILE());
        server->set_page_size(0);
        root = local(QStringLiteral("yerel"));
    }

    vev::BackupProfile profile(const QString& direction, const QString& remote_dir = QStringLiteral("/Yedek"),
                               bool only_media = false) const
    {
        vev::BackupProfile p;
        p.id = QStringLiteral("prof_test");
        p.name = QStringLiteral("Deneme Yedeği");
        p.local_dir = root;
        p.remote_dir = remote_dir;
        p.direction = direction;
        p.only_media = only_media;
        return p;
    }

    void local_file(const QString& name, const QByteArray& bytes) const
    {
        text_file(QStringLiteral("yerel/") + name, bytes);
    }

    // name -> content of the local folder's own files.
    std::map<std::string, std::string> local_files() const
    {
        std::map<std::string, std::string> out;
        const QDir dir(root);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            out[name.toStdString()] = read_bytes(dir.filePath(name)).toStdString();
        return out;
    }

    // name -> content (or "<N bytes>") of the files directly in a OneDrive folder.
    std::map<std::string, std::string> remote_files(const std::string& folder) const
    {
        return server->with_drive([&](vev::fake::FakeDriveTree& d) {
            std::map<std::string, std::string> out;
            const auto* parent = d.find_by_path(folder);
            if (!parent)
                return out;
            for (const auto* child : d.children(parent->id))
                if (!child->is_folder)
                    out[child->name] =
                        child->has_content ? child->content : "<" + std::to_string(child->size) + " bytes>";
            return out;
        });
    }

    void remote_file(const std::string& path, const std::string& content) const
    {
        server->with_drive([&](vev::fake::FakeDriveTree& d) { return d.add_file(path, content); });
    }

    // The local folder with `local` in it, and /Yedek on OneDrive with `remote` (name -> content).
    void seed_folders(const std::map<std::string, std::string>& local,
                      const std::map<std::string, std::string>& remote) const
    {
        ASSERT_TRUE(QDir().mkpath(root));
        for (const auto& [name, bytes] : local)
            local_file(QString::fromStdString(name), QByteArray::fromStdString(bytes));
        server->with_drive([](vev::fake::FakeDriveTree& d) { return d.add_folder("/Yedek"); });
        for (const auto& [name, bytes] : remote)
            remote_file("/Yedek/" + name, bytes);
    }

    // Graph requests (first port) as "METHOD path", in order.
    std::vector<std::string> graph_calls() const
    {
        std::vector<std::string> out;
        for (const auto& r : server->requests())
            if (r.listener == 0)
                out.push_back(r.method + " " + r.path);
        return out;
    }

    void fail_upload_of(const std::string& remote_path, int status = 500) const
    {
        vev::fake::FaultRule rule;
        rule.method = "PUT";
        rule.path = "/v1.0/me/drive/root:" + remote_path + ":/content";
        rule.fault = vev::fake::FakeFault::http(status);
        server->add_fault(rule);
    }

    void fail_listing_of(const std::string& remote_path, int nth = 1, int times = -1) const
    {
        vev::fake::FaultRule rule;
        rule.method = "GET";
        rule.path = "/v1.0/me/drive/root:" + remote_path + ":/children";
        rule.nth = nth;
        rule.times = times;
        rule.fault = vev::fake::FakeFault::http(503);
        server->add_fault(rule);
    }

    QString root;
};

// (direction, filename, size_str, status, detail) of the newest record.
inline std::vector<std::string> newest_record()
{
    const auto records = vev::OneDriveEngine::load_transfer_history();
    return records.empty() ? std::vector<std::string>{} : summary(records.front());
}

} // namespace vev_test
