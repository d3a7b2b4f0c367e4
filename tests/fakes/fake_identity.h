#pragma once

#include "tests/fakes/fake_http.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <string>

namespace vev::fake {

// One answer of the token or device-code endpoint.
struct FakeTokenAnswer {
    int status = 200;
    nlohmann::ordered_json body;

    static FakeTokenAnswer success(std::string access_token, std::string refresh_token, int expires_in = 3600,
                                   std::string scope = "Files.Read Files.ReadWrite Files.Read.All Files.ReadWrite.All");
    // {"error": code, "error_description": description, ..., "error_uri": an address with a query},
    // 400 unless told.
    static FakeTokenAnswer oauth_error(std::string code, std::string description = {}, int status = 400);
};

// The identity platform's behaviour and what it saw. Scripted answers are used first, one per
// request, per grant type ("refresh_token", "authorization_code",
// "urn:ietf:params:oauth:grant-type:device_code") or "devicecode" for the device-code endpoint;
// after them the defaults below answer.
struct FakeIdentity {
    std::string access_token = "fake-access-token";
    std::string refresh_token = "fake-refresh-token";
    int expires_in = 3600;
    std::string token_type = "Bearer";
    std::string scope = "Files.Read Files.ReadWrite Files.Read.All Files.ReadWrite.All";

    std::string auth_code = "fake-auth-code";  // handed out by authorize, accepted by token
    std::string authorize_error;               // non-empty: authorize redirects with this error
    std::string authorize_error_description = "The user has denied access to the scope requested by the client application.";

    std::string device_code = "fake-device-code";
    std::string user_code = "FAKE-CODE";
    std::string verification_uri = "https://microsoft.com/devicelogin";
    int interval = 5;

    std::map<std::string, std::deque<FakeTokenAnswer>> scripted;

    // What arrived.
    std::map<std::string, int> counts;  // per grant type, "devicecode", "authorize", "nativeclient"
    std::vector<Fields> token_forms;    // every token-endpoint form, decoded, in order
    std::vector<Fields> devicecode_forms;

    void script(const std::string& grant, FakeTokenAnswer answer) { scripted[grant].push_back(std::move(answer)); }
    int count(const std::string& what) const {
        const auto it = counts.find(what);
        return it == counts.end() ? 0 : it->second;
    }
};

}  // namespace vev::fake
