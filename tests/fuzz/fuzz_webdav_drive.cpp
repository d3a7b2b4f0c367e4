// Raw bytes as one connection to the WebDAV drive: its request reading, guards, path rules and the
// four handlers, with an engine whose Graph is a closed port (every look-up fails at once).
#include "bridge_engine/webdav_drive/dav_exchange.h"
#include "bridge_engine/webdav_drive/onedrive_webdav_handler.h"
#include "bridge_engine/webdav_drive/reusable_dav_server.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/loopback_client_p.h"
#include "tests/fuzz/no_secret_store_p.h"

#include <thread>

namespace {

struct Drive {
    vev::OneDriveEngine engine{std::make_shared<fuzz::NoStore>()};
    std::shared_ptr<vev::ReusableDAVServer> server;
    int port = 0;

    Drive()
    {
        vev::DavServerLimits limits;
        limits.head_timeout_ms = 300;
        limits.idle_timeout_ms = 300;
        limits.linger_ms = 50;
        server = std::make_shared<vev::ReusableDAVServer>(
            [this](vev::DavExchange& exchange, const std::function<bool()>& stopping) {
                vev::OneDriveWebDAVHandler(engine, exchange, stopping).handle();
            },
            limits);
        if (server->bind(0))
            __builtin_trap();
        port = server->port();
        std::thread([s = server] { s->serve_forever(); }).detach();
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Drive* drive = new Drive();  // serves for the whole run
    const std::string answer = fuzz::exchange_once(drive->port, fuzz::with_port(fuzz::bytes(data, size), drive->port));
    // Whatever came in, an answer is HTTP/1.0 or nothing at all.
    if (!answer.empty() && answer.rfind("HTTP/1.0 ", 0) != 0)
        __builtin_trap();
    return 0;
}
