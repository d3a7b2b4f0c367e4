/*
 * Answers file listing and multipart upload from canned responses on both listeners of an embedded
 * FakeGraphServer. start() registers both routes per listener, and each lambda passes its listener
 * index to answer_for(), which looks up the answer at request time, so a test can change answers
 * while the server runs. mutex_ guards the answers shared between the test and the connection
 * threads.
 */
#include "tests/fakes/fake_google_drive.h"

namespace vev::fake {

FakeGoogleDrive::FakeGoogleDrive() { reset(); }

void FakeGoogleDrive::start()
{
    server_.start();
    for (int listener : {0, 1}) {
        server_.add_route("GET", "/drive/v3/files", false,
                          [this, listener](const FakeRequest& r) { return answer_for(false, r, listener); }, listener);
        server_.add_route("POST", "/upload/drive/v3/files", false,
                          [this, listener](const FakeRequest& r) { return answer_for(true, r, listener); }, listener);
    }
}

void FakeGoogleDrive::set_listing_answer(FakeResponse answer, int listener)
{
    std::lock_guard lock(mutex_);
    listing_[listener] = std::move(answer);
}

void FakeGoogleDrive::set_upload_answer(FakeResponse answer, int listener)
{
    set_upload_handler([answer = std::move(answer)](const FakeRequest&) { return answer; }, listener);
}

void FakeGoogleDrive::set_upload_handler(FakeGraphServer::Handler handler, int listener)
{
    std::lock_guard lock(mutex_);
    upload_[listener] = std::move(handler);
}

// Holds no lock of its own, since the setters take mutex_; the routes stay registered.
void FakeGoogleDrive::reset()
{
    for (int i : {0, 1}) {
        set_listing_answer(FakeResponse::json(200, nlohmann::ordered_json{{"files", nlohmann::ordered_json::array()}}), i);
        set_upload_answer(FakeResponse::json(200, nlohmann::ordered_json{{"id", "gd-1"}, {"name", "x"}}), i);
    }
    server_.clear_faults();
    server_.clear_log();
}

FakeResponse FakeGoogleDrive::answer_for(bool upload, const FakeRequest& request, int listener)
{
    std::unique_lock lock(mutex_);
    if (!upload)
        return listing_[listener];
    // Copied out and called unlocked, so a handler may itself call the setters without deadlock.
    FakeGraphServer::Handler handler = upload_[listener];
    lock.unlock();
    return handler(request);
}

}  // namespace vev::fake
