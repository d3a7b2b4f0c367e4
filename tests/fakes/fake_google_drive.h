#pragma once

#include "tests/fakes/fake_graph_server.h"

#include <mutex>

namespace vev::fake {

// Fake Google APIs host: files.list and the multipart upload on two origins (the second stands for
// a host a redirect may lead to, so a token sent there shows in the log). Built on the Graph fake's
// server frame, log and faults.
class FakeGoogleDrive {
public:
    FakeGoogleDrive();
    void start();
    void stop() { server_.stop(); }

    std::string origin() const { return server_.origin(); }  // VEV_GDRIVE_ROOT
    std::string second_origin() const { return server_.second_origin(); }

    // What GET /drive/v3/files and POST /upload/drive/v3/files answer on the given origin (0 or 1).
    void set_listing_answer(FakeResponse answer, int listener = 0);
    void set_upload_answer(FakeResponse answer, int listener = 0);
    // The upload answer computed per request (a redirect the first time, say).
    void set_upload_handler(FakeGraphServer::Handler handler, int listener = 0);
    void reset();  // default answers, empty log, no faults

    FakeGraphServer& server() { return server_; }
    std::vector<FakeRequest> requests() const { return server_.requests(); }

private:
    FakeResponse answer_for(bool upload, const FakeRequest& request, int listener);

    FakeGraphServer server_;
    std::mutex mutex_;
    FakeResponse listing_[2];
    FakeGraphServer::Handler upload_[2];
};

}  // namespace vev::fake
