/*
 * Forwards the engine's WebDAV calls to WebdavClient and hands its results back unchanged. The
 * base URL and the headers come from static functions that need only the target. Listing, upload
 * and download each build a client from the target for that one call, so the engine keeps no
 * client object between calls.
 */
#include "bridge_engine/clients/webdav/webdav_client.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

namespace vev {

QString MultiCloudBridgeEngine::_get_webdav_base_url(const MultiCloudTarget& target)
{
    return WebdavClient::base_url(target);
}

TargetHeaders MultiCloudBridgeEngine::_webdav_headers(const MultiCloudTarget& target, const TargetHeaders& extra)
{
    return WebdavClient::headers(target, extra);
}

TargetListing MultiCloudBridgeEngine::_webdav_list(const MultiCloudTarget& target, const QString& remote_path)
{
    return WebdavClient(target).list(remote_path);
}

MessageResult MultiCloudBridgeEngine::_webdav_upload_file(const MultiCloudTarget& target, const QString& local_file,
                                                          const QString& remote_dir)
{
    return WebdavClient(target).upload(local_file, remote_dir);
}

MessageResult MultiCloudBridgeEngine::_webdav_download_file(const MultiCloudTarget& target,
                                                            const QString& remote_file_path, const QString& local_dest)
{
    return WebdavClient(target).download(remote_file_path, local_dest);
}

}  // namespace vev
