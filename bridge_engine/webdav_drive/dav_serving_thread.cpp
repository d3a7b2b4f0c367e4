#include "bridge_engine/webdav_drive/dav_serving_thread.h"

#include "bridge_engine/webdav_drive/reusable_dav_server.h"

namespace vev {

void DavServingThread::start(std::shared_ptr<ReusableDAVServer> server)
{
    finish();
    server_ = std::move(server);
    thread_ = std::thread([server = server_] {
        try {
            server->serve_forever();
        } catch (...) {
            // The loop catches per connection; nothing may leave a thread body.
        }
    });
}

void DavServingThread::finish()
{
    if (server_)
        server_->shutdown();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
}

}  // namespace vev
