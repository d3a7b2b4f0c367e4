// Identity platform endpoints of the fake: token, devicecode, authorize, nativeclient.
#include "tests/fakes/fake_graph_server.h"

namespace vev::fake {

namespace {

constexpr const char* kOauthRoot = "/common/oauth2/v2.0/";

FakeResponse answer_of(const FakeTokenAnswer& a) { return FakeResponse::json(a.status, a.body); }

// Compares only the start of the value, so a trailing "; charset=utf-8" is accepted. The media
// type itself must be in lower case.
bool is_form(const FakeRequest& request) {
    const auto type = request.header("Content-Type");
    return type && type->rfind("application/x-www-form-urlencoded", 0) == 0;
}

}  // namespace

// All four routes match the exact path on the first port. Their handlers capture this, so they
// must not outlive the server.
void FakeGraphServer::install_identity_routes() {
    const std::string root = kOauthRoot;
    routes_.push_back(Route{"POST", root + "token", false, 0, [this](const FakeRequest& r) { return token_endpoint(r); }});
    routes_.push_back(
        Route{"POST", root + "devicecode", false, 0, [this](const FakeRequest& r) { return devicecode_endpoint(r); }});
    routes_.push_back(Route{"GET", root + "authorize", false, 0, [this](const FakeRequest& r) { return authorize_endpoint(r); }});
    routes_.push_back(Route{"GET", "/common/oauth2/nativeclient", false, 0, [this](const FakeRequest&) {
                                std::lock_guard lock(state_mutex_);
                                ++identity_.counts["nativeclient"];
                                return FakeResponse::text(200, "<!DOCTYPE html><html><head><title>nativeclient</title></head><body></body></html>",
                                                          "text/html; charset=utf-8");
                            }});
}

// Records the form, refuses a body that is not a form, then answers from the script or, if that is
// empty, from the defaults for the grant type. Whichever way the answer arose, its access token
// may be registered at the end.
FakeResponse FakeGraphServer::token_endpoint(const FakeRequest& request) {
    const Fields form = request.form_fields();
    // Held to the end, because identity_, valid_tokens_ and accept_issued_tokens_ share this
    // mutex. It is not recursive: calling with_identity() from here would deadlock.
    std::lock_guard lock(state_mutex_);
    // Logged before any check, so a test also sees the requests that were refused.
    identity_.token_forms.push_back(form);
    const std::string grant = field(form, "grant_type").value_or("");
    ++identity_.counts[grant];
    // Comes before the script is consulted, so a request of the wrong type uses up no scripted
    // answer.
    if (!is_form(request)) {
        return answer_of(FakeTokenAnswer::oauth_error("invalid_request", "AADSTS900144: The request body must contain a form."));
    }
    FakeTokenAnswer answer;
    auto& queue = identity_.scripted[grant];
    // A scripted answer skips the credential checks below, so a test can refuse a good token or
    // accept a bad one.
    if (!queue.empty()) {
        answer = std::move(queue.front());
        queue.pop_front();
    } else if (grant == "refresh_token") {
        if (field(form, "refresh_token").value_or("") != identity_.refresh_token) {
            answer = FakeTokenAnswer::oauth_error("invalid_grant", "AADSTS70000: The provided refresh token is not valid.");
        } else {
            // Hands back the same refresh token, so it can be used again and again until a test
            // changes it.
            answer = FakeTokenAnswer::success(identity_.access_token, identity_.refresh_token, identity_.expires_in, identity_.scope);
        }
    } else if (grant == "authorization_code") {
        // The code is compared but not used up: a second exchange with the same code succeeds too.
        if (field(form, "code").value_or("") != identity_.auth_code) {
            // The real platform echoes what it refused, line breaks included.
            answer = FakeTokenAnswer::oauth_error("invalid_grant", "AADSTS70000: The provided authorization code is not valid.\r\nCode: " +
                                                                       field(form, "code").value_or(""));
        } else {
            answer = FakeTokenAnswer::success(identity_.access_token, identity_.refresh_token, identity_.expires_in, identity_.scope);
        }
    } else if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
        // A matching device code gets tokens at the first poll. A test that wants
        // "authorization_pending" first has to script it.
        if (field(form, "device_code").value_or("") != identity_.device_code) {
            answer = FakeTokenAnswer::oauth_error("expired_token", "AADSTS70019: Verification code expired.");
        } else {
            answer = FakeTokenAnswer::success(identity_.access_token, identity_.refresh_token, identity_.expires_in, identity_.scope);
        }
    } else {
        answer = FakeTokenAnswer::oauth_error("unsupported_grant_type", "AADSTS70003: The app requested an unsupported grant type.");
    }
    // Scripted bodies can have any shape, so the type is checked before get<std::string>(), which
    // throws on anything but a string. Error answers register nothing.
    if (answer.status / 100 == 2 && accept_issued_tokens_ && answer.body.is_object() && answer.body.contains("access_token") &&
        answer.body["access_token"].is_string()) {
        valid_tokens_.insert(answer.body["access_token"].get<std::string>());
    }
    return answer_of(answer);
}

FakeResponse FakeGraphServer::devicecode_endpoint(const FakeRequest& request) {
    const Fields form = request.form_fields();
    std::lock_guard lock(state_mutex_);
    identity_.devicecode_forms.push_back(form);
    ++identity_.counts["devicecode"];
    auto& queue = identity_.scripted["devicecode"];
    // Here the script comes before the client_id check, so a scripted answer is given even to a
    // request without one.
    if (!queue.empty()) {
        FakeTokenAnswer answer = std::move(queue.front());
        queue.pop_front();
        return answer_of(answer);
    }
    if (!field(form, "client_id") || field(form, "client_id")->empty()) {
        return answer_of(FakeTokenAnswer::oauth_error("invalid_request", "AADSTS900144: The request body must contain client_id."));
    }
    nlohmann::ordered_json body;
    body["user_code"] = identity_.user_code;
    body["device_code"] = identity_.device_code;
    body["verification_uri"] = identity_.verification_uri;
    // Only announced: token_endpoint compares the device code and does not look at its age.
    body["expires_in"] = 900;
    body["interval"] = identity_.interval;
    body["message"] = "To sign in, use a web browser to open the page " + identity_.verification_uri + " and enter the code " +
                      identity_.user_code + " to authenticate.";
    return FakeResponse::json(200, body);
}

FakeResponse FakeGraphServer::authorize_endpoint(const FakeRequest& request) {
    const Fields query = request.query_fields();
    std::lock_guard lock(state_mutex_);
    ++identity_.counts["authorize"];
    const std::string redirect = field(query, "redirect_uri").value_or("");
    // With no address to redirect to, the error can only be shown as a page.
    if (redirect.empty()) {
        return FakeResponse::text(400, "<html><body>AADSTS900144: redirect_uri missing</body></html>", "text/html; charset=utf-8");
    }
    // A redirect address that already has a query is extended: "/cb?x=1" becomes
    // "/cb?x=1&code=...", while "/cb" becomes "/cb?code=...".
    std::string location = redirect + (redirect.find('?') == std::string::npos ? "?" : "&");
    if (identity_.authorize_error.empty()) {
        location += "code=" + form_encode(identity_.auth_code);
    } else {
        location += "error=" + form_encode(identity_.authorize_error) +
                    "&error_description=" + form_encode(identity_.authorize_error_description);
    }
    // Sent back with success and error alike, so the client can match the answer to its request.
    // query_fields() decoded the value, so it is encoded again.
    if (const auto state = field(query, "state")) location += "&state=" + form_encode(*state);
    return FakeResponse::redirect(location);
}

}  // namespace vev::fake
