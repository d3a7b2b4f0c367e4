#pragma once

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/net/http_request.h"
#include "cloud_engine/net/http_result.h"

#include <QString>

#include <string>

namespace vev {

// WebDAV (and Yandex Disk) target: PROPFIND listing, MKCOL + PUT upload streamed from disk, GET
// download through a temp file. Every request passes through send().
class WebdavClient {
public:
    explicit WebdavClient(const MultiCloudTarget& target);

    // The Yandex Disk root for "yandex_disk", else host_or_path without trailing "/".
    static QString base_url(const MultiCloudTarget& target);
    // "Authorization: Basic ..." first, then `extra` (a same-named entry replaces in place).
    static TargetHeaders headers(const MultiCloudTarget& target, const TargetHeaders& extra = {});

    TargetListing list(const QString& remote_path) const;
    MessageResult upload(const QString& local_file, const QString& remote_dir) const;
    MessageResult download(const QString& remote_file_path, const QString& local_dest) const;

private:
    // Sends one request with the target's credentials. A request that cannot be formed (an address
    // without http:// or https://, a bad header) throws TargetClientError: nothing was sent.
    HttpResult send(HttpRequest& request) const;

    const MultiCloudTarget& target_;
    std::string base_;
};

// "/" followed by the path without its leading and trailing "/", or "/" alone.
QString webdav_clean_folder(const QString& remote_path);

// A target path inside a URL: UTF-8, "/" and the unreserved characters kept, the rest as %XX.
std::string encode_target_path(const QString& path);

}  // namespace vev
