/*
 * Puts an engine into a known signed-in state against a fake drive and lets tests inspect the
 * result. Setup resets the server before signing in and empties the request log last, so a test's
 * log starts with its own traffic. Path lookups report a missing item as an empty id.
 */
#pragma once

#include "tests/graph/graph_test_support_p.h"

#include <string>
#include <vector>

namespace vev_test {

// A signed-in engine over a fresh fake drive with the fake's default paging and answers.
class SignedInOnFake : public EngineOnFake {
protected:
    void SetUp() override
    {
        EngineOnFake::SetUp();
        // A fatal assertion in the base only leaves the base's own SetUp, so it must be checked
        // here before going on.
        if (HasFatalFailure())
            return;
        server->set_page_size(0);
        server->set_drive_resource(std::nullopt);
        server->set_share_links_with_web_url(true);
        server->with_drive([](vev::fake::FakeDriveTree& d) {
            d = vev::fake::FakeDriveTree();
            return 0;
        });
        sign_in(Json{{"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh-token"}, {"expires_in", 3600}});
        server->clear_log();
    }

    // Graph requests only (the log also holds token-endpoint traffic).
    std::vector<vev::fake::FakeRequest> graph_requests() const
    {
        std::vector<vev::fake::FakeRequest> out;
        // Searching from position 0 matches only a leading prefix: "/v1.0/me" is kept,
        // "/x/v1.0/me" is not.
        for (auto& r : server->requests())
            if (r.path.rfind("/v1.0/", 0) == 0)
                out.push_back(r);
        return out;
    }

    std::string id_of(const std::string& path)
    {
        // Hands back the id as a string, so no item pointer outlives the callback.
        return server->with_drive([&](vev::fake::FakeDriveTree& d) {
            const vev::fake::FakeItem* item = d.find_by_path(path);
            return item ? item->id : std::string();
        });
    }

    bool exists(const std::string& path) { return !id_of(path).empty(); }
};

inline std::string str(const QString& s) { return s.toStdString(); }

}  // namespace vev_test
