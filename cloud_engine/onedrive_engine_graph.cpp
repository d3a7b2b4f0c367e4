/*
 * Sends requests to Microsoft Graph and keeps the access token behind them usable. The
 * _graph_request overloads build a request; send_graph_request_text then gets a token from
 * _ensure_valid_access_token, checks the address, merges the headers and performs the call, and
 * send_graph_request turns the answer into JSON. An expired token is renewed through _post_form
 * while _lock is held, and the new set is saved against the generation of the snapshot it came
 * from, so that a sign-out in the meantime is not undone. Graph failures come back as a failed
 * Result with a Turkish text for the user.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/strict_json.h"
#include "cloud_engine/core/utf8_text.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/http_headers.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/signin/token_set.h"

#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

namespace vev {

namespace {

using Json = OneDriveEngine::Json;

const char* const kNotSignedIn =
    "Oturum açılmamış. Lütfen 'Hesap & Bağlantı' sekmesinden Microsoft OneDrive hesabınızı bağlayın.";
const char* const kForeignOrigin = "Adres Microsoft Graph kökünün dışında; istek gönderilmedi.";
const char* const kEmptyBody = "Sunucu boş bir yanıt gönderdi.";
const char* const kNotUtf8 = "Sunucunun yanıtı geçerli UTF-8 değil.";
const char* const kNotJson = "Sunucunun yanıtı geçerli JSON değil.";

// Limits error bodies that graph_failure cannot read as a Graph error; a message taken from a JSON
// object is shown at full length.
constexpr std::size_t kErrorExcerptChars = 240;

// A success body as JSON, or the description of why it is none. Parse errors never quote the body.
Result<Json> parse_success_body(const std::string& body)
{
    // Checked before parsing, so that broken bytes get their own message instead of the one about
    // JSON.
    if (!is_valid_utf8(body))
        return Result<Json>::failure(QString::fromUtf8(kNotUtf8));
    std::optional<Json> value = parse_json_strict(body);
    if (!value)
        return Result<Json>::failure(QString::fromUtf8(kNotJson));
    return Result<Json>::success(std::move(*value));
}

std::string decimal(long value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and fits. to_chars
    // writes no terminating zero, so the string is built from the range buf to end.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

double now_seconds()
{
    using namespace std::chrono;
    // Wall-clock time with its fraction, because the result is compared with expires_at, which is
    // a point in calendar time.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// expires_at as seconds; 0 when absent.
double expires_at_of(const Json& tokens)
{
    // An unreadable expiry is thrown rather than taken as 0, since _ensure_valid_access_token
    // reads 0 as "no known expiry" and would keep using the token.
    if (const std::optional<double> at = token_expires_at(tokens))
        return *at;
    throw InvalidValueError("expires_at sayı olarak okunamadı");
}

std::optional<std::string> text_member(const Json& object, const char* key)
{
    // On a JSON value that is not an object, find gives end(), so such a value counts as lacking
    // the member. So does a member of another type, null included.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> non_empty_member(const Json& object, const char* key)
{
    // An empty string counts as absent, so callers have a single case to test before they use a
    // token or a client id.
    auto value = text_member(object, key);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

// Server text shown to the user: no address keeps its query, and neither of our tokens shows.
std::string scrub_shown_text(std::string text, const std::vector<std::string>& secrets)
{
    text = scrub_urls_in_text(text);
    // Replaces until no occurrence is left. Empty secrets are skipped because find would match
    // them at position 0 forever.
    for (const std::string& secret : secrets)
        if (!secret.empty())
            for (std::size_t at; (at = text.find(secret)) != std::string::npos;)
                text.replace(at, secret.size(), "***");
    return text;
}

QString graph_failure(long status, const std::string& error_text, const std::vector<std::string>& secrets)
{
    const std::string code = decimal(status);
    const std::optional<Json> parsed = parse_json_strict(error_text);
    if (parsed && parsed->is_object()) {
        const auto error = parsed->find("error");
        // Taken for a JSON object whose "error" is itself an object or is absent. With status 404,
        // {"error":{"message":"Item not found"}} becomes "Graph API Hatası (404): Item not found";
        // without an "error" or a "message" the whole body stands in for the message.
        if (error == parsed->end() || error->is_object()) {
            std::string message = error_text;
            if (error != parsed->end()) {
                const auto m = error->find("message");
                // A message that is not a string is shown as its JSON text, since get<std::string>
                // would throw on it.
                if (m != error->end())
                    message = m->is_string() ? m->get<std::string>() : m->dump();
            }
            return QString::fromStdString("Graph API Hatası (" + code + "): " + scrub_shown_text(std::move(message), secrets));
        }
    }
    // Reached by bodies that are not JSON, by JSON that is no object, and by an "error" of another
    // type, such as {"error":"invalid_grant"}. The cut keeps a long HTML error page out of the
    // message.
    return QString::fromStdString("HTTP Hatası (" + code + "): " +
                                  scrub_shown_text(first_utf8_chars(error_text, kErrorExcerptChars), secrets));
}

QString network_failure(const std::string& description)
{
    return QString::fromStdString("Ağ Bağlantı Hatası: " + description);
}

}  // namespace

Result<OneDriveEngine::Json> OneDriveEngine::_post_form(const QString& url, const QueryPairs& payload)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url.toStdString();
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = encode_form(payload);
    request.timeout_sec = POST_FORM_TIMEOUT_SEC;
    // No redirects: a token form (refresh token, code) is never handed on to another address.
    request.follow_redirects = false;

    const HttpResult result = HttpClient::perform(request);
    if (!result.ok())
        return Result<Json>::failure(QString::fromStdString(result.error.text));
    const HttpResponse& response = result.response;
    if (!response.success())
        return Result<Json>::failure(QString::fromStdString(utf8_dropping_invalid_bytes(response.body)));
    // A token form must be answered with JSON, so an empty body is a failure here, whereas
    // send_graph_request takes one for an empty object.
    if (response.body.empty())
        return Result<Json>::failure(QString::fromUtf8(kEmptyBody));
    return parse_success_body(response.body);
}

std::optional<std::string> OneDriveEngine::_ensure_valid_access_token()
{
    // Held across the network call too: a second caller waits, then finds the renewed set instead
    // of spending the same refresh token again.
    std::lock_guard guard(_lock);
    // Tokens and generation are taken together; the generation goes back to _save_tokens below,
    // which is how a change of account during the refresh is noticed.
    const TokenSnapshot snapshot = token_snapshot();
    const Json& set = *snapshot.tokens;
    if (!set.is_object() || set.empty())
        return std::nullopt;

    const std::optional<std::string> stored_access = non_empty_member(set, "access_token");
    // An unreadable expiry throws out of this method; the catch further down covers the saving
    // step alone.
    const double expires_at = expires_at_of(set);
    // There is no safety margin: with expires_at 1000 the token is used at 999.5 and refreshed
    // from 1000.0 on. An expiry of 0 never triggers a refresh as long as an access token is
    // stored.
    if (stored_access && (expires_at == 0.0 || now_seconds() < expires_at))
        return stored_access;

    const std::optional<std::string> refresh_token = non_empty_member(set, "refresh_token");
    // With nothing to refresh with, the stored token goes out even if it has expired and the
    // server decides. If there is none either, the result is empty and the caller reports "not
    // signed in".
    if (!refresh_token)
        return stored_access;

    std::string client_id;
    // A refresh token can be redeemed only by the client it was issued to, so the id recorded with
    // the set wins over the setting, which may have changed since. The default id is the last
    // resort.
    if (const auto issued_to = non_empty_member(set, "auth_client_id")) {
        client_id = *issued_to;
    } else {
        const JsonSnapshot current_settings = settings();
        if (const auto setting = text_member(*current_settings, "client_id"))
            client_id = QString::fromStdString(*setting).trimmed().toStdString();
        if (client_id.empty())
            client_id = DEFAULT_CLIENT_ID;
    }
    const char* scope = client_id == DEFAULT_CLIENT_ID ? DEFAULT_SCOPES : NATIVE_SCOPES;

    const Result<Json> answer = _post_form(MS_TOKEN_URL(), {{"client_id", client_id},
                                                            {"grant_type", "refresh_token"},
                                                            {"refresh_token", *refresh_token},
                                                            {"scope", scope}});
    // A failed refresh is not reported from here. The stored token is returned, possibly expired,
    // so the user sees the error of the Graph request itself.
    if (!answer.ok() || !answer.value().is_object())
        return stored_access;
    const std::optional<std::string> new_access = non_empty_member(answer.value(), "access_token");
    if (!new_access)
        return stored_access;

    // The answer replaces the stored set as a whole; the refresh token and the client id are the
    // members carried over by hand.
    Json new_set = answer.value();
    // An answer with an empty refresh token would leave the account unable to refresh again.
    if (!non_empty_member(new_set, "refresh_token"))
        new_set["refresh_token"] = *refresh_token;
    // Recorded so that the next refresh names the same client even if the client_id setting
    // changes.
    new_set["auth_client_id"] = client_id;
    try {
        // A false result means the set was not stored, and control goes on to the code after the
        // catch.
        if (_save_tokens(std::move(new_set), snapshot.generation))
            return new_access;
    } catch (const InvalidValueError&) {
        // An answer that would lock the account out is dropped; the stored set stays as it was.
        return stored_access;
    }

    // Signed out or signed in anew while the refresh ran: the old account stays gone, and whatever
    // holds the store now is what the request carries.
    return non_empty_member(*tokens(), "access_token");
}

// The two overloads differ only in where the body comes from: bytes in memory here, with nullopt
// for a request without a body, and a region of a file in the next one.
Result<OneDriveEngine::Json> OneDriveEngine::_graph_request(const QString& method, const QString& endpoint,
                                                            std::optional<std::string> data, const HeaderList& headers,
                                                            int timeout)
{
    HttpRequest request;
    request.method = method.toStdString();
    request.body = std::move(data);
    request.timeout_sec = timeout;
    return send_graph_request(std::move(request), endpoint, headers);
}

Result<OneDriveEngine::Json> OneDriveEngine::_graph_request(const QString& method, const QString& endpoint,
                                                            const FileRegion& body_file, const HeaderList& headers,
                                                            int timeout)
{
    HttpRequest request;
    request.method = method.toStdString();
    request.body_file = body_file;
    request.timeout_sec = timeout;
    return send_graph_request(std::move(request), endpoint, headers);
}

Result<std::string> OneDriveEngine::send_graph_request_text(HttpRequest request, const QString& endpoint,
                                                            const HeaderList& headers)
{
    const std::optional<std::string> token = _ensure_valid_access_token();
    // Checked before an address is built, so nothing is sent without a token.
    if (!token || token->empty())
        return Result<std::string>::failure(QString::fromUtf8(kNotSignedIn));

    const std::string graph_base = GRAPH_BASE_URL().toStdString();
    // An endpoint is either a path put behind the Graph root, such as "/me/drive/items/ID", or a
    // full address, which is used as it stands and must pass the origin check below.
    request.url = endpoint.startsWith(QLatin1String("http")) ? endpoint.toStdString() : graph_base + endpoint.toStdString();
    // The bearer token belongs to Graph alone: any other scheme, host or port gets no request at all.
    if (!same_origin(request.url, graph_base))
        return Result<std::string>::failure(network_failure(kForeignOrigin));

    request.headers = {{"Authorization", "Bearer " + *token}, {"Accept", "application/json"}};
    // A caller's header replaces a default of the same name instead of being sent beside it, so
    // passing another Accept leaves a single Accept field. Names not yet present are appended.
    for (const auto& [name, value] : headers) {
        bool replaced = false;
        for (auto& field : request.headers) {
            if (HttpHeaders::same_name(field.first, name)) {
                field = {name, value};
                replaced = true;
                break;
            }
        }
        if (!replaced)
            request.headers.emplace_back(name, value);
    }
    // Graph's own redirects (content downloads) point at pre-authenticated hosts; they are not followed.
    request.follow_redirects = false;

    HttpResult result = HttpClient::perform(request);
    // The token this request carried and the refresh token stored now are both masked in whatever
    // error text follows.
    std::vector<std::string> secrets{*token};
    if (auto refresh = non_empty_member(*tokens(), "refresh_token"))
        secrets.push_back(std::move(*refresh));
    if (!result.ok())
        return Result<std::string>::failure(network_failure(scrub_shown_text(result.error.text, secrets)));
    HttpResponse& response = result.response;
    // Invalid bytes are dropped first, so the JSON parser and the cut by characters work on valid
    // UTF-8.
    if (!response.success())
        return Result<std::string>::failure(graph_failure(response.status, utf8_dropping_invalid_bytes(response.body), secrets));
    if (!is_valid_utf8(response.body))
        return Result<std::string>::failure(network_failure(kNotUtf8));
    // A listing page is large: handed on, not copied.
    return Result<std::string>::success(std::move(response.body));
}

Result<OneDriveEngine::Json> OneDriveEngine::send_graph_request(HttpRequest request, const QString& endpoint,
                                                               const HeaderList& headers)
{
    const Result<std::string> text = send_graph_request_text(std::move(request), endpoint, headers);
    if (!text.ok())
        return Result<Json>::failure(text.error());
    // Graph answers some successful calls, such as a delete, with no body at all. These give {} so
    // that callers can tell success from failure without a special case.
    if (text.value().empty())
        return Result<Json>::success(Json::object());
    Result<Json> parsed = parse_success_body(text.value());
    if (!parsed.ok())
        return Result<Json>::failure(network_failure(parsed.error().toStdString()));
    return parsed;
}

// Leaves the body unparsed, for callers that read it themselves; an empty body comes back as an
// empty string, not as {}.
Result<std::string> OneDriveEngine::_graph_get_text(const QString& endpoint)
{
    HttpRequest request;
    request.method = "GET";
    request.timeout_sec = GRAPH_TIMEOUT_SEC;
    return send_graph_request_text(std::move(request), endpoint, {});
}

// Matches the text send_graph_request gives for a body that is not JSON, so a caller parsing the
// text of _graph_get_text can report the same error.
QString OneDriveEngine::unreadable_answer_text() { return network_failure(kNotJson); }

}  // namespace vev
