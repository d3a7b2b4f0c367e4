#pragma once

#include "bridge_engine/records/external_disk_info.h"
#include "bridge_engine/records/multi_cloud_target.h"
#include "bridge_engine/records/target_file_item.h"
#include "cloud_engine/core/result.h"
#include "cloud_engine/core/secret_store.h"
#include "cloud_engine/upload/progress_callback.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vev {

class OneDriveEngine;

using TargetListing = Result<std::vector<TargetFileItem>>;
// Header name and value pairs, in the order they are sent.
using TargetHeaders = std::vector<std::pair<std::string, std::string>>;

// Disk scan, target registry, target listing and cross backup over the window's OneDrive engine.
// The methods live in the room of their concern: targets/, disks/, clients/<protocol>/.
class MultiCloudBridgeEngine {
public:
    explicit MultiCloudBridgeEngine(OneDriveEngine& onedrive);
    MultiCloudBridgeEngine(const MultiCloudBridgeEngine&) = delete;
    MultiCloudBridgeEngine& operator=(const MultiCloudBridgeEngine&) = delete;

    OneDriveEngine& onedrive;  // shared with the window, never owned

    // Targets file (targets/).
    std::vector<MultiCloudTarget> load_targets();
    void save_targets(const std::vector<MultiCloudTarget>& targets);

    // One folder of any target (targets/).
    TargetListing list_target_directory(const MultiCloudTarget& target, const QString& remote_path = QStringLiteral("/"));

    // Copies one folder's files between OneDrive and a target (targets/).
    MessageResult run_cross_backup(const MultiCloudTarget& target, const QString& onedrive_folder,
                                   const QString& target_subfolder, const QString& direction,
                                   const ProgressCallback& progress_cb = {});

    // Removable and external disks (disks/).
    std::vector<ExternalDiskInfo> scan_external_disks();
    std::vector<ExternalDiskInfo> _scan_windows_removable_drives();

    // WebDAV and Yandex Disk (clients/webdav/).
    QString _get_webdav_base_url(const MultiCloudTarget& target);
    TargetHeaders _webdav_headers(const MultiCloudTarget& target, const TargetHeaders& extra = {});
    TargetListing _webdav_list(const MultiCloudTarget& target, const QString& remote_path);
    MessageResult _webdav_upload_file(const MultiCloudTarget& target, const QString& local_file, const QString& remote_dir);
    MessageResult _webdav_download_file(const MultiCloudTarget& target, const QString& remote_file_path,
                                        const QString& local_dest);

    // FTP (clients/ftp/).
    TargetListing _ftp_list(const MultiCloudTarget& target, const QString& remote_path);
    MessageResult _ftp_upload_file(const MultiCloudTarget& target, const QString& local_file, const QString& remote_dir);
    MessageResult _ftp_download_file(const MultiCloudTarget& target, const QString& remote_file_path,
                                     const QString& local_dest);

    // SSH, listing only (clients/ssh/).
    TargetListing _sftp_list(const MultiCloudTarget& target, const QString& remote_path);

    // Google Drive, listing and upload only (clients/gdrive/).
    TargetListing _gdrive_list(const MultiCloudTarget& target, const QString& remote_path);
    MessageResult _gdrive_upload_file(const MultiCloudTarget& target, const QString& local_file);

    // ---- Beyond the operations above: the credential store and what the user must be told ----
    // (targets/targets_file.cpp). The one-argument constructor uses the desktop's credential store.
    MultiCloudBridgeEngine(OneDriveEngine& onedrive, std::shared_ptr<SecretStore> secret_store);
    // The status-line notice ("⚠ …") left by load_targets or save_targets: a targets file set aside, or
    // secrets that the credential store could not take or give. Cleared by the call; empty when none.
    QString take_notice();

private:
    void add_notice(const QString& text);
    bool tell_once(bool& told);  // true the first time only

    std::shared_ptr<SecretStore> secret_store_;
    std::mutex secrets_mutex_;  // guards the members below, never held across a store call
    // Secrets that no store took, by credential key, kept until the process ends.
    std::map<QString, std::string> session_secrets_;
    bool told_not_stored_ = false;
    bool told_not_read_ = false;
    QString notice_;
};

}  // namespace vev
