#pragma once

#include "tests/fakes/fake_drive_tree.h"
#include "tests/fakes/fake_http.h"
#include "tests/fakes/fake_identity.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vev::fake {

// Fake Microsoft Graph and identity platform on 127.0.0.1, HTTP/1.1 with keep-alive.
// Port 0 serves /v1.0 (Graph) and /common/oauth2/v2.0 (identity); the second port stands for
// pre-authenticated addresses (downloads now, upload sessions later), so a bearer token sent
// there shows in the log.
class FakeGraphServer {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    FakeGraphServer();
    ~FakeGraphServer();
    FakeGraphServer(const FakeGraphServer&) = delete;
    FakeGraphServer& operator=(const FakeGraphServer&) = delete;

    void start();
    // The same on two sockets already listening on 127.0.0.1 (handed down by a parent process), so a
    // test can name the ports in the environment before the modules that read it are loaded.
    void start_on(int first_fd, int second_fd);
    void stop();  // closes every connection and joins every thread; safe to call twice

    int port() const { return port_; }
    int second_port() const { return second_port_; }
    std::string origin() const;         // "http://127.0.0.1:PORT" (VEV_GRAPH_ROOT)
    std::string second_origin() const;  // "http://127.0.0.1:PORT2"
    std::string graph_base() const { return origin() + "/v1.0"; }
    std::string login_root() const { return origin() + "/"; }  // VEV_LOGIN_ROOT

    // Routes: a test's own routes are tried before the built-in ones. `path` is percent-encoded.
    void add_route(std::string method, std::string path, bool prefix, Handler handler, int listener = 0);
    void clear_routes();  // drops the test's own routes; the built-in ones stay

    void add_fault(FaultRule rule);
    void clear_faults();

    std::vector<FakeRequest> requests() const;
    std::size_t request_count() const;
    void clear_log();
    void set_kept_body_limit(std::size_t bytes);

    // Graph state. Access tokens issued by the token endpoint become valid when
    // accept_issued_tokens is on (the default).
    void set_valid_token(std::string token);  // replaces every valid token; "" refuses all
    void add_valid_token(std::string token);
    void set_accept_issued_tokens(bool on);
    void set_page_size(int items);  // 0: Graph's own $top (default 200)
    template <typename F>
    auto with_drive(F&& f) {
        std::lock_guard lock(state_mutex_);
        return f(drive_);
    }
    std::string dump_drive() const;
    // Uploads (fake_upload_routes.cpp): SHA-1 (hex) of the bytes last uploaded to a path, "" if none,
    // "unknown" when the kept body limit cut them; upload sessions neither finished nor deleted.
    std::string uploaded_sha1(std::string_view path) const;
    std::size_t open_upload_sessions() const;
    // Item routes (fake_graph_item_routes.cpp): /me/drive answers `drive` instead of the built-in
    // resource (nullopt: the built-in one again); createLink answers with or without link.webUrl.
    void set_drive_resource(std::optional<nlohmann::ordered_json> drive);
    void set_share_links_with_web_url(bool on);

    template <typename F>
    auto with_identity(F&& f) {
        std::lock_guard lock(state_mutex_);
        return f(identity_);
    }

private:
    struct Route {
        std::string method;
        std::string path;
        bool prefix = false;
        int listener = 0;
        Handler handler;
    };
    struct Listener;

    void accept_loop(Listener* listener);
    void serve_connection(int listener_index, int fd, std::uint64_t connection_id);
    bool wait_or_stop(int ms);
    FakeResponse dispatch(const FakeRequest& request);
    std::optional<FakeFault> take_fault(const FakeRequest& request);

    void install_identity_routes();
    void install_graph_routes();
    void install_download_routes();
    void install_download_variant_routes();  // fake_download_routes.cpp
    FakeResponse token_endpoint(const FakeRequest& request);
    FakeResponse devicecode_endpoint(const FakeRequest& request);
    FakeResponse authorize_endpoint(const FakeRequest& request);
    FakeResponse graph_endpoint(const FakeRequest& request);
    FakeResponse list_children(const FakeItem& folder, const FakeRequest& request);
    nlohmann::ordered_json item_json(const FakeItem& item, bool with_thumbnails) const;
    bool bearer_ok(const FakeRequest& request) const;
    void install_upload_routes();
    std::optional<FakeResponse> upload_request(const std::string& rest, const FakeRequest& request);
    FakeResponse upload_chunk(const FakeRequest& request);
    std::optional<FakeResponse> item_request(std::string item_id, const std::string& action,
                                             const FakeRequest& request);

    std::vector<std::unique_ptr<Listener>> listeners_;
    int port_ = 0;
    int second_port_ = 0;

    std::vector<Route> test_routes_;
    std::vector<Route> routes_;
    std::mutex routes_mutex_;

    mutable std::mutex log_mutex_;
    std::vector<FakeRequest> log_;
    std::uint64_t sequence_ = 0;
    std::size_t kept_body_limit_ = 16u * 1024u * 1024u;

    std::mutex fault_mutex_;
    std::vector<FaultRule> faults_;

    mutable std::mutex state_mutex_;
    FakeDriveTree drive_;
    FakeIdentity identity_;
    std::set<std::string> valid_tokens_;
    bool accept_issued_tokens_ = true;
    int page_size_ = 0;
    struct UploadState;
    std::shared_ptr<UploadState> uploads_;
    std::optional<nlohmann::ordered_json> drive_resource_;
    bool share_link_web_url_ = true;

    std::mutex conn_mutex_;
    std::condition_variable stop_cv_;
    std::set<int> open_fds_;
    std::vector<std::thread> threads_;
    std::atomic<std::uint64_t> next_connection_id_{1};
    std::atomic<bool> stopping_{false};
    bool started_ = false;
};

}  // namespace vev::fake
