/*
 * Signs in with a device code, for users who approve the login on any browser. One call fetches
 * the code from Microsoft, and a second one blocks while it polls the token endpoint until the
 * user has approved, refused or run out of time, then saves the tokens. The code belongs to the
 * client that asked for it, so the poll must be given the id that the first call stored in its
 * answer. The sign-in state, its clock and the browser opener also live here.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/net/http_client.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/platform/open_path.h"
#include "cloud_engine/signin/signin_state_p.h"
#include "cloud_engine/signin/signin_text.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace vev {

namespace {

using Json = OneDriveEngine::Json;

constexpr int kPollRequestTimeoutSec = 15;
// One mebibyte, 1048576 bytes, as the upper limit for the body of a poll answer.
constexpr std::size_t kMaxTokenAnswerBytes = 1024 * 1024;
constexpr const char* kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

QString trimmed_setting(const Json& settings, const char* key)
{
    return QString::fromStdString(member_text(settings, key)).trimmed();
}

// An http(s) address without blanks or control characters: nothing else reaches an opener.
bool is_web_address(const QString& url)
{
    // The whole text is checked before parsing, so a blank or control character anywhere in it
    // refuses the address.
    if (has_blank_or_control(url))
        return false;
    const auto parts = parse_url(url.toStdString());
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

void launch_fallback_browser(const QString& url)
{
#ifndef Q_OS_WIN
    const struct {
        const char* program;
        QStringList arguments;
    } launchers[] = {
        {"sensible-browser", {url}},
        {"x-www-browser", {url}},
        {"gio", {QStringLiteral("open"), url}},
    };
    // The first program that starts ends the search; one that is not installed fails to start and
    // the next is tried. The address is passed as an argument of its own, with no shell to
    // interpret it.
    for (const auto& l : launchers)
        if (QProcess::startDetached(QString::fromLatin1(l.program), l.arguments))
            return;
#else
    Q_UNUSED(url);
#endif
}

}  // namespace

OneDriveEngine::SigninState& OneDriveEngine::signin_state()
{
    // Created on first use, and call_once makes threads that arrive together share a single state.
    std::call_once(signin_once_, [this] { signin_ = std::make_shared<SigninState>(); });
    return *signin_;
}

void OneDriveEngine::set_signin_clock(std::shared_ptr<SigninClock> clock)
{
    SigninState& state = signin_state();
    std::lock_guard guard(state.mutex);
    // A null clock brings the system clock back. A poll that is already running keeps the clock it
    // took at its start.
    state.clock = clock ? std::move(clock) : system_signin_clock();
}

void OneDriveEngine::_open_url_in_browser(const QString& url)
{
    try {
        if (!is_web_address(url))
            return;
        // The fallback programs run only when the normal opener reports a failure.
        if (!open_path(url).ok())
            launch_fallback_browser(url);
    } catch (...) {
        // Nothing to report: the caller shows the address anyway.
    }
}

Result<OneDriveEngine::Json> OneDriveEngine::start_device_code_flow()
{
    const QString custom_cid = trimmed_setting(*settings(), "client_id");
    // An empty setting and the default id both select the native client. Only an id that differs
    // from the default is used as given.
    const std::string client_id = (!custom_cid.isEmpty() && custom_cid != QLatin1String(DEFAULT_CLIENT_ID))
                                      ? custom_cid.toStdString()
                                      : std::string(NATIVE_CLIENT_ID);
    Result<Json> answer = _post_form(MS_DEVICE_CODE_URL(), {{"client_id", client_id}, {"scope", NATIVE_SCOPES}});
    if (!answer.ok())
        return Result<Json>::failure(identity_error_text(answer.error().toStdString(), {}));
    Json body = std::move(answer).value();
    // Adding a member to a JSON array or text would throw, so other shapes pass through unchanged
    // and the caller must check for an object.
    if (body.is_object())
        body["_used_client_id"] = client_id;
    return Result<Json>::success(std::move(body));
}

MessageResult OneDriveEngine::poll_device_code_token(const QString& device_code, int interval, int timeout_sec,
                                                     const QString& client_id)
{
    const std::shared_ptr<SigninClock> clock = signin_state().current_clock();
    const std::string cid = client_id.trimmed().isEmpty() ? std::string(NATIVE_CLIENT_ID)
                                                          : client_id.trimmed().toStdString();
    // The deadline is tested only before each wait, so the last round may end after it. With a
    // timeout of 10 and an interval of 6, requests go out at about 6 and 12 seconds. A timeout of
    // zero sends none.
    const double deadline = clock->now_seconds() + timeout_sec;

    while (clock->now_seconds() < deadline) {
        // The wait comes before the request, as the user has had no time to approve yet. An
        // interval below 3, even a negative one, becomes 3 seconds.
        clock->sleep_seconds(std::max(interval, 3));

        HttpRequest request;
        request.method = "POST";
        request.url = MS_TOKEN_URL().toStdString();
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = encode_form({{"grant_type", kDeviceCodeGrant}, {"client_id", cid}, {"device_code", device_code.toStdString()}});
        request.timeout_sec = kPollRequestTimeoutSec;
        request.max_body_bytes = kMaxTokenAnswerBytes;
        const HttpResult result = HttpClient::perform(request);
        if (!result.ok())
            return MessageResult::failure(QStringLiteral("Bağlantı hatası: ") + QString::fromStdString(result.error.text));

        const HttpResponse& response = result.response;
        if (response.success()) {
            QString error;
            std::optional<Json> token = parse_json_strict(response.body, &error);
            if (!token)
                return MessageResult::failure(QStringLiteral("Bağlantı hatası: Sunucunun yanıtı okunamadı: ") + error);
            // A successful answer without an access token counts as not ready and leads to another
            // round, while one that is not valid JSON ends the poll above.
            if (!token->is_object() || !token->contains("access_token"))
                continue;
            (*token)["auth_client_id"] = cid;
            try {
                _save_tokens(std::move(*token));
            } catch (const std::exception& e) {
                return MessageResult::failure(QStringLiteral("Bağlantı hatası: ") + QString::fromUtf8(e.what()));
            }
            return MessageResult::success(QStringLiteral("Microsoft OneDrive resmi cihaz kodu ile bağlantı tamamlandı!"));
        }

        // Bytes that are not UTF-8 are dropped first, because the strict parser would otherwise
        // refuse an error text that is still readable. If no object results, only the HTTP status
        // can be reported.
        const std::optional<Json> err = parse_json_strict(utf8_dropping_invalid_bytes(response.body));
        if (!err || !err->is_object())
            return MessageResult::failure(QStringLiteral("HTTP Hatası: ") + format_integer_q(response.status));
        const auto code_it = err->find("error");
        // A missing error member gives an empty code and one of another type its JSON text.
        // Neither matches the codes below, so the poll ends with a failure.
        const QString err_code = code_it == err->end()  ? QString()
                                 : code_it->is_string() ? QString::fromStdString(code_it->get<std::string>())
                                                        : json_as_text(*code_it);
        // The user has not finished yet, which is the normal answer during the wait.
        if (err_code == QLatin1String("authorization_pending"))
            continue;
        if (err_code == QLatin1String("slow_down")) {
            interval += 2;
            continue;
        }
        const std::vector<std::string> sent{device_code.toStdString()};
        QString detail = cleaned_identity_text(err_code.toStdString(), sent);
        // The longer description, when present, replaces the short code in the message.
        if (const auto d = err->find("error_description"); d != err->end())
            detail = cleaned_identity_text(d->is_string() ? d->get<std::string>() : json_as_text(*d).toStdString(), sent);
        return MessageResult::failure(QStringLiteral("Giriş reddedildi veya süresi doldu: ") + detail);
    }
    return MessageResult::failure(QStringLiteral("Cihaz kodu doğrulama süresi doldu."));
}

}  // namespace vev
