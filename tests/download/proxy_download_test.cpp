// Downloads over https through an HTTP CONNECT proxy, as behind a corporate proxy: the proxy's own
// "200 Connection established" must not pass for the server's answer. A TLS front with a test CA
// (VEV_CA_BUNDLE) stands for the storage host, the fake's download addresses behind it.
#include "tests/download/download_test_support_p.h"

#include "tests/fakes/fake_tls_tunnel.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>

namespace {

using ::testing::StartsWith;
using vev_test::seq_bytes;
using vev_test::str;

// Made before the first request of the process: the CA override is read once.
class TunnelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        certificate = vev::fake::make_test_certificate(dir.path().toStdString());
        ::setenv("VEV_CA_BUNDLE", certificate.cert_file.c_str(), 1);
        proxy = std::make_unique<vev::fake::FakeConnectProxy>();
        proxy->start();
        const std::string address = "http://127.0.0.1:" + std::to_string(proxy->port());
        ::setenv("https_proxy", address.c_str(), 1);
        ::setenv("HTTPS_PROXY", address.c_str(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
    }
    void TearDown() override
    {
        tls.reset();
        proxy.reset();
    }

    QTemporaryDir dir;
    vev::fake::TestCertificate certificate;
    std::unique_ptr<vev::fake::FakeConnectProxy> proxy;
    std::unique_ptr<vev::fake::FakeTlsFront> tls;  // started once the fake's port is known
};

auto* const g_tunnel = static_cast<TunnelEnvironment*>(::testing::AddGlobalTestEnvironment(new TunnelEnvironment));

class ProxyDownload : public vev_test::DownloadOnFake {
protected:
    void SetUp() override
    {
        DownloadOnFake::SetUp();
        if (HasFatalFailure())
            return;
        if (!g_tunnel->tls) {
            g_tunnel->tls = std::make_unique<vev::fake::FakeTlsFront>(g_tunnel->certificate, server->second_port());
            g_tunnel->tls->start();
        }
        // n hops of relative redirects, all inside the tunnel, then the item's bytes.
        server->add_route("GET", "/hop/", true, [](const vev::fake::FakeRequest& r) {
            const std::string rest = r.path.substr(5);  // "<n>/<id>"
            const std::size_t slash = rest.find('/');
            const int hops = std::atoi(rest.substr(0, slash).c_str());
            const std::string id = rest.substr(slash + 1);
            return vev::fake::FakeResponse::redirect(hops > 1 ? "/hop/" + std::to_string(hops - 1) + "/" + id
                                                              : "/dl/exact/" + id);
        }, 1);
    }

    std::string https_origin() const { return "https://127.0.0.1:" + std::to_string(g_tunnel->tls->port()); }
};

TEST_F(ProxyDownload, EveryFramingAndAnErrorStatusComeThroughTheTunnel)
{
    const std::string body = seq_bytes(262144 + 999);
    const struct {
        const char* what;
        const char* route;  // after the https origin, before the item id
        bool ok;
    } cases[] = {
        {"exact length", "/dl/exact/", true},
        {"chunked", "/dl/chunked/", true},
        {"a redirect chain", "/hop/3/", true},
        {"an error status", "/dl/expired/", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vev::CloudItem item = file_item("/v" + std::to_string(n) + "/a.bin", body);
        item.download_url = QString::fromStdString(https_origin() + c.route + item.id.toStdString());
        const QString into = dest + QString::number(n++);
        put_file(into + "/a.bin", "önceki");

        const vev::MessageResult r = engine->download_item(item, into);

        if (c.ok) {
            ASSERT_TRUE(r.ok()) << str(r.error());
            EXPECT_TRUE(file_bytes(into + "/a.bin") == body);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_THAT(str(r.error()), StartsWith("İndirme hatası (a.bin): HTTP Hatası (403)"));
            EXPECT_EQ(file_bytes(into + "/a.bin"), "önceki");
        }
        EXPECT_EQ(tree_of(into), QStringList{QStringLiteral("a.bin")});
        // Really through the proxy (a tunnel may be reused), to the TLS front.
        const auto targets = g_tunnel->proxy->connect_targets();
        ASSERT_FALSE(targets.empty());
        EXPECT_EQ(targets.back(), "127.0.0.1:" + std::to_string(g_tunnel->tls->port()));
    }
}

}  // namespace
