#pragma once

#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace vev {

// Plain FTP target over libcurl: each call is one connection (login, passive data connections,
// QUIT at the end). Failures throw TargetClientError: the server's reply for a refused command,
// else a Turkish description. A host, user, password, path or name with CR, LF or NUL is refused
// before anything is sent.
class FtpClient {
public:
    // Each command line as sent, without its line end, the password masked.
    using CommandObserver = std::function<void(std::string_view command)>;

    explicit FtpClient(const MultiCloudTarget& target, CommandObserver observer = {});

    TargetListing list(const QString& remote_path) const;
    MessageResult upload(const QString& local_file, const QString& remote_dir) const;
    MessageResult download(const QString& remote_file_path, const QString& local_dest) const;

    struct Exchange;  // one call's state, shared with the libcurl callbacks

private:
    // The one place a connection is made: login, the exchange, QUIT; throws on failure.
    void perform(Exchange& exchange) const;
    std::string url_root() const;

    std::string host_;
    long port_ = 21;
    std::string user_;
    std::string password_;
    CommandObserver observer_;
};

}  // namespace vev
