/*
 * Signs in without a local server, from text that the user pastes or that rclone has stored. One
 * call builds the login address, and another redeems the redirect address or code that the user
 * brings back; the PKCE pair kept in the shared sign-in state ties the two together. The import
 * calls accept a JSON token record, a bare access token or the token from rclone's configuration.
 * Each successful route ends in _save_tokens, which checks the set and stores it.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/signin/rclone_config.h"
#include "cloud_engine/signin/signin_state_p.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/signin/signin_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace vev {

namespace {

using Json = OneDriveEngine::Json;

constexpr int kBearerLifetimeSec = 3500;

double now_seconds()
{
    using namespace std::chrono;
    // Wall clock time and not a steady clock, because the value is saved with the token and must
    // still mean something after a restart.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The code of a pasted redirect address, or the whole text when it carries none.
std::string code_of(const QString& text)
{
    const std::string whole = text.toStdString();
    if (!text.contains(QLatin1String("code=")))
        return whole;
    std::string query;
    // From "page?code=abc&state=1#x" the part after the question mark is taken and cut at the
    // hash, which leaves "code=abc&state=1" and so the code "abc". Without the cut, a fragment
    // would stick to the last value.
    const std::size_t q = whole.find('?');
    if (q != std::string::npos) {
        query = whole.substr(q + 1);
        const std::size_t hash = query.find('#');
        if (hash != std::string::npos)
            query.resize(hash);
    }
    const auto code = query_value(parse_query(query), "code");
    return code ? *code : whole;
}

}  // namespace

QString OneDriveEngine::get_native_login_url()
{
    SigninState& state = signin_state();
    std::string challenge;
    {
        // The pair is made once and reused until a code is redeemed, so asking for the address
        // again does not spoil a login page that is already open. The challenge is copied so that
        // the lock is not held while the address is built.
        std::lock_guard guard(state.mutex);
        if (!state.native_pkce)
            state.native_pkce = make_pkce_pair();
        challenge = state.native_pkce->challenge;
    }
    const QueryPairs query = {
        {"client_id", NATIVE_CLIENT_ID},
        {"scope", NATIVE_SCOPES},
        {"response_type", "code"},
        {"prompt", "select_account"},
        {"redirect_uri", NATIVE_REDIRECT_URI().toStdString()},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
    };
    return MS_AUTH_URL() + QLatin1Char('?') + QString::fromStdString(encode_form(query));
}

MessageResult OneDriveEngine::authenticate_with_native_redirect_url(const QString& redirected_url_or_code)
{
    const QString text = redirected_url_or_code.trimmed();
    if (text.isEmpty())
        return MessageResult::failure(
            QStringLiteral("Lütfen Microsoft girişinden sonraki adres çubuğu URL'sini veya kodu yapıştırın."));

    SigninState& state = signin_state();
    // Copied under the lock, which is then released for the network request. It stays empty when
    // no login address was asked for since the last redeemed code, and the form then goes out
    // without a verifier.
    std::optional<std::string> verifier;
    {
        std::lock_guard guard(state.mutex);
        if (state.native_pkce)
            verifier = state.native_pkce->verifier;
    }
    // The client id and redirect address must match those in the login address, or the server will
    // not redeem the code.
    QueryPairs form = {
        {"client_id", NATIVE_CLIENT_ID},
        {"redirect_uri", NATIVE_REDIRECT_URI().toStdString()},
        {"code", code_of(text)},
        {"grant_type", "authorization_code"},
        {"scope", NATIVE_SCOPES},
    };
    if (verifier)
        form.emplace_back("code_verifier", *verifier);

    Result<Json> answer = _post_form(MS_TOKEN_URL(), form);
    std::vector<std::string> sent{code_of(text)};
    if (verifier)
        sent.push_back(*verifier);
    // A refusal leaves the PKCE pair in place, so the user can try again from the same login
    // address.
    if (!answer.ok())
        return MessageResult::failure(QStringLiteral("Microsoft Native Token alınamadı: ") +
                                      identity_error_text(answer.error().toStdString(), sent));
    Json token = std::move(answer).value();
    if (!token.is_object() || !token.contains("access_token")) {
        // The answer is shown without any token that it might carry.
        if (token.is_object())
            for (const char* secret : {"refresh_token", "id_token"})
                token.erase(secret);
        return MessageResult::failure(QStringLiteral("Microsoft Native Token alınamadı: ") + json_as_text(token));
    }
    // Records which client the tokens were issued to, as a refresh has to name the same one.
    token["auth_client_id"] = NATIVE_CLIENT_ID;
    try {
        _save_tokens(std::move(token));
    } catch (const InvalidValueError& e) {
        return MessageResult::failure(QStringLiteral("Microsoft Native Token alınamadı: ") + QString::fromUtf8(e.what()));
    }
    {
        // A redeemed code ends this verifier; the next login address gets a fresh one.
        std::lock_guard guard(state.mutex);
        // Another sign-in may have finished during the request and a new login address may have
        // brought a new pair. Only the pair used here is dropped, so that newer address keeps
        // working.
        if (state.native_pkce && verifier && state.native_pkce->verifier == *verifier)
            state.native_pkce.reset();
    }
    return MessageResult::success(QStringLiteral("Microsoft OneDrive hesabına doğrudan resmi URL ile bağlanıldı!"));
}

// Tries the accepted forms in a fixed order: redirect address, JSON record, then bare token. The
// first two have recognisable marks, and whatever is left is taken as a token.
MessageResult OneDriveEngine::import_raw_token_json(const QString& raw_text)
{
    const QString text = raw_text.trimmed();
    const QString invalid = QStringLiteral("Lütfen geçerli bir JSON token veya erişim anahtarı girin.");
    if (text.isEmpty())
        return MessageResult::failure(invalid);
    if (text.contains(QLatin1String("code=")) && text.contains(QLatin1String("nativeclient")))
        return authenticate_with_native_redirect_url(text);

    const QString parse_failure = QStringLiteral("Token ayrıştırma hatası: ");
    try {
        if (text.startsWith(QLatin1Char('{'))) {
            QString error;
            std::optional<Json> record = parse_json_strict(text.toStdString(), &error);
            if (!record)
                return MessageResult::failure(parse_failure + error);
            if (record->is_object()) {
                const auto inner = record->find("token");
                // Some records hold the token set as JSON text inside a "token" member.
                // {"token":"{\"access_token\":\"abc\"}"} becomes {"access_token":"abc"}. Only one
                // level is unwrapped.
                if (inner != record->end() && inner->is_string() && inner->get_ref<const std::string&>().rfind('{', 0) == 0) {
                    std::optional<Json> unwrapped = parse_json_strict(inner->get_ref<const std::string&>(), &error);
                    if (!unwrapped)
                        return MessageResult::failure(parse_failure + error);
                    // Replaced only after the inner text was parsed into a separate value, since
                    // that text lives inside the record being replaced. The iterator is not valid
                    // after this line.
                    record = std::move(unwrapped);
                }
            }
            if (!record->is_object() || !record->contains("access_token"))
                return MessageResult::failure(QStringLiteral("JSON içinde 'access_token' alanı bulunamadı."));
            _save_tokens(std::move(*record));
            return MessageResult::success(QStringLiteral("OneDrive erişim anahtarı (Token) başarıyla içe aktarıldı."));
        }

        // A bearer token is one unbroken run of printable characters; anything else would end up in a header.
        if (has_blank_or_control(text))
            return MessageResult::failure(invalid);
        Json record = Json::object();
        record["access_token"] = text.toStdString();
        // A bare token comes without a lifetime, so one is assumed: pasted at second 1000, it is
        // recorded as expiring at 4500.
        record["expires_at"] = now_seconds() + kBearerLifetimeSec;
        _save_tokens(std::move(record));
        return MessageResult::success(QStringLiteral("Erişim anahtarı (Bearer Token) kaydedildi."));
    } catch (const std::exception& e) {
        // Also turns a token set refused by _save_tokens into a failure message, so a bad paste
        // does not throw at the caller.
        return MessageResult::failure(parse_failure + QString::fromUtf8(e.what()));
    }
}

MessageResult OneDriveEngine::import_from_rclone_config()
{
    const QString path = QDir(engine_module_config().home).filePath(QStringLiteral(".config/rclone/rclone.conf"));
    if (!QFileInfo::exists(path))
        return MessageResult::failure(QStringLiteral("Sistemde ~/.config/rclone/rclone.conf dosyası bulunamadı."));

    const QString unreadable = QStringLiteral("rclone.conf okunamadı: ");
    try {
        QFile file(path);
        // A directory is tested for by itself, so that the message can name the real cause and not
        // a general open error.
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            return MessageResult::failure(unreadable + (QFileInfo(path).isDir() ? QStringLiteral("bir klasör")
                                                                               : file.errorString()));
        const RcloneTokenScan scan = scan_rclone_config(file);
        // Checked before the token, so a read that broke off is not reported as a file without a
        // OneDrive entry.
        if (!scan.read_error.isEmpty())
            return MessageResult::failure(unreadable + scan.read_error);
        if (!scan.token_value)
            return MessageResult::failure(QStringLiteral("rclone.conf içinde OneDrive token kaydı bulunamadı."));
        // The stored value is itself a JSON token record, so it passes the same checks as pasted
        // text.
        return import_raw_token_json(*scan.token_value);
    } catch (const std::exception& e) {
        return MessageResult::failure(unreadable + QString::fromUtf8(e.what()));
    }
}

}  // namespace vev
