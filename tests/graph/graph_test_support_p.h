#pragma once

#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/json_state_file.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/engine_setup/engine_test_support_p.h"
#include "tests/fakes/fake_graph_server.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace vev_test {

using Json = nlohmann::ordered_json;

inline const char* const kTokenPath = "/common/oauth2/v2.0/token";

// One fake for the whole program: the engine reads its endpoint roots once, so the port must not move.
inline vev::fake::FakeGraphServer& shared_server()
{
    static vev::fake::FakeGraphServer* server = [] {
        auto* s = new vev::fake::FakeGraphServer();
        s->start();
        ::setenv("VEV_GRAPH_ROOT", s->origin().c_str(), 1);
        ::setenv("VEV_LOGIN_ROOT", s->login_root().c_str(), 1);
        vev::initialise_engine_module();
        return s;
    }();
    return *server;
}

// Whole seconds as text, without the locale.
inline std::string whole_text(double seconds)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(seconds));
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

inline double now_s()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A fresh fake state, no engine files and an engine with an in-memory credential store.
class EngineOnFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = &shared_server();
        server->clear_faults();
        server->clear_routes();
        server->clear_log();
        server->set_valid_token("fake-access-token");
        server->set_accept_issued_tokens(true);
        server->with_identity([](vev::fake::FakeIdentity& id) { id = vev::fake::FakeIdentity(); });
        clear_engine_files();
        store = std::make_shared<MemoryStore>();
        engine = std::make_unique<vev::OneDriveEngine>(store);
    }

    // A signed-in set written the way a sign-in leaves it.
    void sign_in(const Json& set) { ASSERT_TRUE(engine->_save_tokens(set)); }

    Json stored() const { return *engine->tokens(); }

    std::vector<vev::fake::FakeRequest> requests_to(const std::string& path) const
    {
        std::vector<vev::fake::FakeRequest> out;
        for (auto& r : server->requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    std::size_t token_posts() const { return requests_to(kTokenPath).size(); }

    // Waits (without a deadline of its own; ctest's time-out ends a hang) until the fake saw `count`
    // requests to `path`.
    void wait_for_requests(const std::string& path, std::size_t count) const
    {
        while (requests_to(path).size() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void delay_token_endpoint(int ms)
    {
        vev::fake::FaultRule rule;
        rule.path = kTokenPath;
        rule.times = 1;
        rule.fault = vev::fake::FakeFault::delayed(ms);
        server->add_fault(rule);
    }

    vev::fake::FakeGraphServer* server = nullptr;
    std::shared_ptr<MemoryStore> store;
    std::unique_ptr<vev::OneDriveEngine> engine;
};

}  // namespace vev_test
