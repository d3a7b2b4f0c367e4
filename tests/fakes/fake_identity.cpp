/*
 * Builds the JSON bodies of OAuth token answers, one for success and one for refusal, as plain
 * values that a test can script or an endpoint can send. Nothing is checked or remembered here.
 */
#include "tests/fakes/fake_identity.h"

namespace vev::fake {

FakeTokenAnswer FakeTokenAnswer::success(std::string access_token, std::string refresh_token, int expires_in,
                                         std::string scope) {
    FakeTokenAnswer a;
    a.body["token_type"] = "Bearer";
    a.body["scope"] = std::move(scope);
    a.body["expires_in"] = expires_in;
    a.body["ext_expires_in"] = expires_in;
    a.body["access_token"] = std::move(access_token);
    // An empty refresh token leaves the field out altogether, which differs for a client from
    // receiving an empty one.
    if (!refresh_token.empty()) a.body["refresh_token"] = std::move(refresh_token);
    return a;
}

FakeTokenAnswer FakeTokenAnswer::oauth_error(std::string code, std::string description, int status) {
    FakeTokenAnswer a;
    a.status = status;
    a.body["error"] = code;
    // Without a description, "invalid_grant" gives "AADSTS: invalid_grant".
    a.body["error_description"] = description.empty() ? "AADSTS: " + code : std::move(description);
    // As the platform sends it: a help address with a query that must never reach the user.
    a.body["error_codes"] = nlohmann::ordered_json::array({70000});
    a.body["trace_id"] = "fake-trace-id";
    a.body["error_uri"] = "https://login.microsoftonline.com/error?code=70000&trace=FAKE-TRACE-SECRET";
    return a;
}

}  // namespace vev::fake
