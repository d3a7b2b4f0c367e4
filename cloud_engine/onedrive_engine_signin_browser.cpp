/*
 * Signs in through the user's browser with the OAuth authorization code flow and PKCE. The caller
 * starts a loopback server, opens the Microsoft login page and sleeps while a second thread
 * answers the browser's redirect, trades the code for tokens and saves them. Both sides share one
 * call record. The outcome is written there first, and the caller is woken only once the result
 * page has been sent.
 */
#include "cloud_engine/onedrive_engine.h"

#include "cloud_engine/config/engine_constants.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/core/engine_error.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/net/url_codec.h"
#include "cloud_engine/signin/loopback_server.h"
#include "cloud_engine/signin/oauth_result_page.h"
#include "cloud_engine/signin/pkce.h"
#include "cloud_engine/signin/signin_state_p.h"
#include "cloud_engine/signin/redirect_port.h"
#include "cloud_engine/signin/signin_text.h"

#include <chrono>
#include <condition_variable>

namespace vev {

namespace {

using Json = OneDriveEngine::Json;

// The serving loop looks at its stop conditions only between two calls of serve_one, so this wait
// decides how late it may notice them.
constexpr int kAcceptWaitMs = 2000;
constexpr const char* kFailureTitle = "Microsoft OAuth Girişi İptal Edildi veya Hata Oluştu";

// What one browser sign-in shares between the caller and its serving thread.
struct BrowserSigninCall {
    // Guards event, ok and error. The text and number fields below are filled before the serving
    // thread starts and only read afterwards, so they need no lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool event = false;
    // Becomes true only after the tokens were saved.
    bool ok = false;
    std::optional<QString> error;

    std::string state;
    std::string code_verifier;
    std::string client_id;
    std::string redirect_uri;
    int port = 0;
    int timeout_sec = 0;
    LoopbackServer server;

    void record_error(QString text)
    {
        std::lock_guard guard(mutex);
        error = std::move(text);
    }
    // The flag changes under the mutex, so a caller between its check and its sleep cannot miss
    // the wake-up.
    void set_event()
    {
        {
            std::lock_guard guard(mutex);
            event = true;
        }
        changed.notify_all();
    }
    bool is_set()
    {
        std::lock_guard guard(mutex);
        return event;
    }
};

// Both texts go into the page as HTML, so callers escape foreign text first. The event is set from
// the after_sent hook: set earlier, it would let the caller close the server before the browser
// has its page.
LoopbackAnswer result_page(const std::shared_ptr<BrowserSigninCall>& call, bool success, const std::string& title_html,
                           const std::string& message_html)
{
    LoopbackAnswer answer;
    answer.status = 200;
    answer.content_type = "text/html; charset=utf-8";
    answer.body = oauth_result_page(success, title_html, message_html, call->port);
    answer.send_length = false;
    answer.after_sent = [call] { call->set_event(); };
    return answer;
}

LoopbackAnswer failure_page(const std::shared_ptr<BrowserSigninCall>& call, const QString& detail)
{
    // The detail may come from the query of the request, so it is escaped before it becomes part
    // of the page.
    return result_page(call, false, kFailureTitle, "Detay: " + html_escape(detail.toStdString()));
}

}  // namespace

MessageResult OneDriveEngine::authenticate_interactive_browser(int timeout_sec)
{
    // Both settings come from one snapshot, so a save running at the same time cannot mix an old
    // client id with a new redirect address.
    const JsonSnapshot current = settings();
    QString client_id = QString::fromStdString(member_text(*current, "client_id")).trimmed();
    if (client_id.isEmpty())
        client_id = QString::fromLatin1(DEFAULT_CLIENT_ID);
    QString redirect_uri = QString::fromStdString(member_text(*current, "redirect_uri")).trimmed();
    if (redirect_uri.isEmpty())
        redirect_uri = QString::fromLatin1(DEFAULT_REDIRECT_URI);

    // Shared ownership, because the serving thread can outlive this function after a timeout.
    auto call = std::make_shared<BrowserSigninCall>();
    call->client_id = client_id.toStdString();
    call->redirect_uri = redirect_uri.toStdString();
    call->port = loopback_redirect_port(call->redirect_uri);
    call->timeout_sec = timeout_sec;
    call->state = make_oauth_state();
    // The challenge goes out with the login address, while the verifier stays here until the token
    // request proves that both come from the same sign-in.
    const PkcePair pkce = make_pkce_pair();
    call->code_verifier = pkce.verifier;

    // The port is opened before the browser, so the redirect cannot arrive before something
    // listens. A failure here returns with no browser opened and no thread started.
    if (const auto failure = call->server.listen(call->port))
        return MessageResult::failure(QStringLiteral("Yerel doğrulama portu (") + format_integer_q(call->port) +
                                      QStringLiteral(") açılamadı: ") + QString::fromStdString(*failure) +
                                      QStringLiteral(". Lütfen 'Cihaz Kodu ile Bağlan' seçeneğini kullanın."));

    const QueryPairs query = {
        {"client_id", call->client_id},
        {"response_type", "code"},
        {"redirect_uri", call->redirect_uri},
        {"response_mode", "query"},
        {"scope", DEFAULT_SCOPES},
        {"state", call->state},
        {"prompt", "select_account"},
        {"code_challenge", pkce.challenge},
        {"code_challenge_method", "S256"},
    };
    _open_url_in_browser(MS_AUTH_URL() + QLatin1Char('?') + QString::fromStdString(encode_form(query)));

    // The handler of one GET; runs on the serving thread.
    const LoopbackServer::Handler handler = [this, call](const LoopbackRequest& request) -> std::optional<LoopbackAnswer> {
        // For "/?code=abc&state=xyz" the path is "/" and the query "code=abc&state=xyz". Without a
        // question mark the whole target is the path and the query is empty.
        const std::size_t q = request.target.find('?');
        const std::string path = request.target.substr(0, q);
        if (path == "/favicon.ico")
            return LoopbackAnswer{};
        const QueryPairs params = parse_query(q == std::string::npos ? std::string() : request.target.substr(q + 1));
        const auto code = query_value(params, "code");
        const auto error = query_value(params, "error");
        // A request with neither value is not the redirect. Its plain answer carries no hook that
        // sets the event, so the loop goes on waiting.
        if (!code && !error)
            return LoopbackAnswer{};

        // Compared before the code or error is used, so an answer meant for another session never
        // reaches the token request.
        const auto state = query_value(params, "state");
        if (!state || *state != call->state) {
            const QString text = QStringLiteral("Güvenlik doğrulaması (state) eşleşmedi; yanıt bu oturuma ait değil.");
            call->record_error(text);
            return failure_page(call, text);
        }
        if (error) {
            const auto description = query_value(params, "error_description");
            const QString err_msg = cleaned_identity_text(description ? *description : *error, {});
            call->record_error(err_msg);
            return failure_page(call, err_msg);
        }

        // The code is present here, since the cases without it have returned above. The client id
        // and redirect address must equal those of the login address, or the server refuses the
        // code.
        const QueryPairs token_payload = {
            {"client_id", call->client_id},
            {"scope", DEFAULT_SCOPES},
            {"code", *code},
            {"redirect_uri", call->redirect_uri},
            {"grant_type", "authorization_code"},
            {"code_verifier", call->code_verifier},
        };
        Result<Json> answer = _post_form(MS_TOKEN_URL(), token_payload);
        if (answer.ok() && answer.value().is_object() && answer.value().contains("access_token")) {
            Json token = std::move(answer).value();
            token["auth_client_id"] = call->client_id;
            try {
                _save_tokens(std::move(token));
            } catch (const std::exception& e) {
                // A sign-in whose tokens are not kept is over: say so instead of letting the caller wait.
                const QString text = QStringLiteral("Token kaydedilemedi: ") + QString::fromUtf8(e.what());
                call->record_error(text);
                return failure_page(call, text);
            }
            {
                // Set after the save and before the page is built, so a caller woken by the event
                // already sees the success.
                std::lock_guard guard(call->mutex);
                call->ok = true;
            }
            return result_page(call, true, "✓ Vev Zozod — Microsoft OneDrive Bağlantısı Başarıyla Kuruldu",
                               "Microsoft'tan güvenli erişim anahtarı (OAuth2 Token) alındı ve kaydedildi. Bu sekmeden "
                               "çıkıp Vev Zozod uygulamasına dönebilirsiniz.");
        }
        QString res_tok;
        if (!answer.ok()) {
            res_tok = identity_error_text(answer.error().toStdString(), {*code, call->code_verifier});
        } else {
            // This answer has no access_token, so removing the other two keeps tokens out of the
            // shown text. The object check matters because erasing a key from another JSON type
            // throws.
            Json shown = answer.value();
            if (shown.is_object())
                for (const char* secret : {"refresh_token", "id_token"})
                    shown.erase(secret);
            res_tok = json_as_text(shown);
        }
        call->record_error(res_tok);
        return result_page(call, false, "⚠ Microsoft Token Alınamadı",
                           "Lütfen Vev Zozod içerisinden 'Cihaz Kodu (microsoft.com/device)' yöntemini deneyin.<br><br>"
                           "Detay: " +
                               html_escape(res_tok.toStdString()));
    };

    // Raised as the thread's last step, so the holder of the thread can tell when joining it will
    // not block for long.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread serving([call, handler, done] {
        // An exception leaving a thread function would end the whole process, so it stops here and
        // the caller sees a timeout or the recorded error.
        try {
            const auto start = std::chrono::steady_clock::now();
            const auto limit = std::chrono::seconds(call->timeout_sec);
            while (!call->is_set() && std::chrono::steady_clock::now() - start < limit) {
                if (call->server.serve_one(kAcceptWaitMs, handler) == LoopbackServer::Served::closed)
                    break;
            }
        } catch (...) {
        }
        done->store(true);
    });
    // Handed over and not joined, since the handler may still be inside a token request when the
    // caller's time is up. Destroying a joinable std::thread would end the process.
    signin_state().keep_serving_thread(std::move(serving), done);

    {
        std::unique_lock lock(call->mutex);
        // The predicate covers an event set before the wait began as well as spurious wake-ups. A
        // negative timeout becomes zero, which checks once and returns.
        call->changed.wait_for(lock, std::chrono::seconds(std::max(timeout_sec, 0)), [&] { return call->event; });
    }
    // Called with the mutex released, because a handler that is still running needs it to record
    // its outcome.
    call->server.close();

    // Locked again because the serving thread may still be writing. Success is tested first, so
    // tokens saved just as the wait ran out still count.
    std::lock_guard guard(call->mutex);
    if (call->ok)
        return MessageResult::success(QStringLiteral("Microsoft OneDrive hesabına başarıyla bağlanıldı!"));
    if (call->error)
        return MessageResult::failure(QStringLiteral("Microsoft OAuth Hatası: ") + *call->error);
    return MessageResult::failure(QStringLiteral("Tarayıcı üzerinden giriş süresi doldu veya iptal edildi."));
}

}  // namespace vev
