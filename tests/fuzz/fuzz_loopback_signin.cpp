// Raw bytes as one connection to the sign-in redirect server, answered as the browser sign-in does:
// the query read, the identity's texts cleaned and escaped into the result page.
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/signin/loopback_server.h"
#include "cloud_engine/signin/oauth_result_page.h"
#include "cloud_engine/signin/signin_text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/loopback_client_p.h"

#include <thread>

namespace {

// Builds the reply for one request. The query is what follows the first '?', or empty when there
// is none. A request with neither code nor error gets a default-built answer instead of a result
// page.
std::optional<vev::LoopbackAnswer> answer_for(const vev::LoopbackRequest& request, int port)
{
    const std::size_t q = request.target.find('?');
    const vev::QueryPairs params = vev::parse_query(q == std::string::npos ? std::string() : request.target.substr(q + 1));
    const auto code = vev::query_value(params, "code");
    const auto error = vev::query_value(params, "error");
    if (!code && !error)
        return vev::LoopbackAnswer{};
    const auto description = vev::query_value(params, "error_description");
    // The text shown is the description, else the error, else the code; the return above makes the
    // last *code valid. With "?error=denied&code=x" the page shows "denied", and !error picks the
    // failure form.
    const QString text = vev::cleaned_identity_text(description ? *description : error ? *error : *code, {code.value_or("")});
    vev::LoopbackAnswer answer;
    answer.status = 200;
    answer.content_type = "text/html; charset=utf-8";
    answer.body = vev::oauth_result_page(!error, "Sonuç", "Detay: " + vev::html_escape(text.toStdString()), port);
    answer.send_length = false;
    return answer;
}

struct Server {
    vev::LoopbackServer server{300};
    int port = 0;

    Server()
    {
        // A free port of our own, then the server on it.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
        // The address was bound with port 0, so the kernel chose one, and getsockname() put that
        // number into addr.
        port = ntohs(addr.sin_port);
        ::close(probe);
        if (server.listen(port))
            __builtin_trap();
        // The detached thread uses this until serve_one() reports closed, so the object must
        // outlive it.
        std::thread([this] {
            const vev::LoopbackServer::Handler handler = [this](const vev::LoopbackRequest& r) { return answer_for(r, port); };
            while (server.serve_one(1000, handler) != vev::LoopbackServer::Served::closed) {
            }
        }).detach();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made on the first input and not deleted, which keeps the detached thread's pointer valid.
    static Server* server = new Server();
    const std::string answer = fuzz::exchange_once(server->port, fuzz::bytes(data, size));
    // An empty answer is accepted; rfind at position 0 tests only the prefix.
    if (!answer.empty() && answer.rfind("HTTP/1.0 ", 0) != 0)
        __builtin_trap();
    // Nothing from the request reaches the page unescaped.
    if (answer.find("<script") != std::string::npos)
        __builtin_trap();
    return 0;
}
