/*
 * Connects the engine's three FTP operations to FtpClient. Each call builds a client for its
 * target, uses it once and drops it, so no login carries over to the next call, and exceptions
 * from the client's checks or transfer pass on to the caller.
 */
#include "bridge_engine/clients/ftp/ftp_client.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

namespace vev {

TargetListing MultiCloudBridgeEngine::_ftp_list(const MultiCloudTarget& target, const QString& remote_path)
{
    return FtpClient(target).list(remote_path);
}

MessageResult MultiCloudBridgeEngine::_ftp_upload_file(const MultiCloudTarget& target, const QString& local_file,
                                                       const QString& remote_dir)
{
    return FtpClient(target).upload(local_file, remote_dir);
}

MessageResult MultiCloudBridgeEngine::_ftp_download_file(const MultiCloudTarget& target,
                                                         const QString& remote_file_path, const QString& local_dest)
{
    return FtpClient(target).download(remote_file_path, local_dest);
}

}  // namespace vev
