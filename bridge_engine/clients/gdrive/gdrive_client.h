#pragma once

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"
#include "cloud_engine/net/http_request.h"
#include "cloud_engine/net/http_result.h"

#include <string>

namespace vev {

// Google Drive REST v3: one page of the drive's files, and a multipart upload streamed from disk.
// The bearer token travels only to the Google APIs origin; a redirect elsewhere goes without it.
class GdriveClient {
public:
    static constexpr int LISTING_TIMEOUT_SEC = 20;
    static constexpr int UPLOAD_TIMEOUT_SEC = 60;

    TargetListing list(const MultiCloudTarget& target) const;
    // A missing or unreadable local file throws TargetClientError.
    MessageResult upload(const MultiCloudTarget& target, const QString& local_file) const;

private:
    // The one request helper: token header on the own origin only, redirects followed by hand.
    HttpResult exchange(HttpRequest request, const std::string& token) const;
};

}  // namespace vev
