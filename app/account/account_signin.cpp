/*
 * Runs the window side of three ways to connect an account and reports each outcome in the status
 * line or a plain-text box. Device-code sign-in chains two background jobs: the first fetches a
 * code, _step1_done shows it and starts the second, and _poll_done handles the end of the wait.
 * Browser sign-in is a single background job. Token import first tries an rclone configuration
 * and, if that fails, asks the user to paste an address or token. Success refreshes the account
 * page and, except after the rclone import, switches the window to the explorer.
 */
#include "app/account/account_signin.h"

#include "app/account/account_page.h"
#include "app/account/account_texts.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>

#include <exception>
#include <optional>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

// A modal box whose text is never read as markup.
void show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // exec holds the caller until the box is closed but runs its own event loop, so finished jobs
    // and timers can still be handled meanwhile. The callers in this class therefore show the box
    // as their last step, once labels and pages are up to date.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The multi-line paste dialog, its label plain text; the answer trimmed at both ends, nothing when the
// user cancelled or left only white space.
std::optional<QString> ask_pasted_text(QWidget* parent, const QString& label)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("token_import_dialog"));
    dialog.setOptions(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QStringLiteral("Doğrudan Microsoft URL veya Token İçe Aktar"));
    dialog.setLabelText(label);
    // The dialog offers no setter for the text format of its label, so the label is reached as a
    // child object. It has to exist by then, which is why this comes after setLabelText.
    for (QLabel* shown : dialog.findChildren<QLabel*>())
        shown->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString text = dialog.textValue().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString status_of(const MessageResult& res)
{
    // Reads the value only after success and the error only after failure, so the accessor always
    // fits the result.
    return (res.ok() ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + (res.ok() ? res.value() : res.error());
}

}  // namespace

// The page is the QObject parent, so it owns this object and deletes it along with itself.
AccountSignin::AccountSignin(RozEdereZerodo& window, AccountPage& page) : QObject(&page), window_(window), page_(page) {}

void AccountSignin::signed_in_show_explorer()
{
    // The refresh raises the page's serial, so an answer requested before this sign-in is dropped.
    // Row 0 is the explorer, whose remote folder is listed again once the account data arrives.
    page_._refresh_account_status();
    window_.nav_list->setCurrentRow(0);
}

void AccountSignin::_on_login_device_code()
{
    OneDriveEngine* engine = window_.engine.get();
    // This job only obtains the code; waiting for the user's approval is a second job, started in
    // _step1_done.
    window_._run_async([engine] { return engine->start_device_code_flow(); },
                       [this](const Result<Json>& res) { _step1_done(res); },
                       QStringLiteral("Microsoft OneDrive resmi cihaz kodu oluşturuluyor..."), this);
}

void AccountSignin::_step1_done(const Result<Json>& res)
{
    if (!res.ok()) {
        // An empty error gets a general text, so the box is never blank.
        const QString err = res.error().isEmpty() ? QStringLiteral("Bilinmeyen hata") : res.error();
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Cihaz Kodu Hatası"), err);
        return;
    }
    const Json& data = res.value();
    const QString user_code = account::member_text(data, "user_code");
    // The fallback address stands in for a missing member only; one that is present is used as it
    // was sent.
    const QString verify_url = account::member_text(data, "verification_uri", QString::fromLatin1(account::DEVICE_LOGIN_URL));
    const QString device_code = account::member_text(data, "device_code");
    const int interval = account::poll_interval(data);
    // A device code is valid only for the client it was issued to, so the client id of the first
    // request travels with the code into the poll.
    const QString used_cid = account::member_text(data, "_used_client_id");

    // Copied before the browser opens, so the code can be pasted as soon as the page appears.
    QApplication::clipboard()->setText(user_code);
    OneDriveEngine::_open_url_in_browser(verify_url);
    page_.lbl_acc_details->setText(QStringLiteral("MİCROSOFT CİHAZ KODUNUZ (Panoya Kopyalandı):   ") + user_code +
                                   QStringLiteral("\nAçılan '") + verify_url +
                                   QStringLiteral("' sayfasına bu kodu yapıştırıp (Ctrl+V) onaylayın; Vev Zozod otomatik "
                                                  "bağlanacaktır."));

    OneDriveEngine* engine = window_.engine.get();
    // Waiting starts before the box is shown and does not depend on it, so closing the box does
    // not cancel the sign-in. The values after the context object fill the job's parameters in
    // order: the code, the interval in seconds, a limit of 300 seconds and the client id.
    window_._run_async(
        [engine](const QString& code, int every, int timeout_sec, const QString& cid) {
            return engine->poll_device_code_token(code, every, timeout_sec, cid);
        },
        [this](const MessageResult& poll_res) { _poll_done(poll_res); },
        QStringLiteral("Microsoft cihaz kodu (") + user_code +
            QStringLiteral(") onayı bekleniyor — Kodu tarayıcıda girin..."),
        this, device_code, interval, 300, used_cid);

    // Lives on the heap because show() returns at once and the box must outlast this function. It
    // deletes itself when closed, or goes with the window, its parent.
    auto* box = new QMessageBox(&window_);
    box->setObjectName(QStringLiteral("device_code_box"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Microsoft Resmi Cihaz Kodu ile Bağlantı"));
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Giriş kodunuz panoya kopyalandı ve Google Chrome'da Microsoft resmi sayfası açıldı:\n\n"
                                "   CİHAZ KODU :   ") +
                 user_code + QStringLiteral("   (Panoya Kopyalandı - Ctrl+V)\n   RESMİ ADRES:   ") + verify_url +
                 QStringLiteral("\n\nTarayıcıda kodu girip onayladığınız anda Vev Zozod otomatik olarak bağlanacaktır."));
    box->setModal(false);
    _device_code_box = box;
    box->show();
}

void AccountSignin::_poll_done(const MessageResult& poll_res)
{
    // The user may have closed the box already; the pointer is then null and there is nothing to
    // do. Otherwise it goes away before a result box can open on top of it.
    if (_device_code_box)
        _device_code_box->close();
    window_.lbl_status->setText(status_of(poll_res));
    if (poll_res.ok())
        signed_in_show_explorer();
    else
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Cihaz Kodu Süresi / Durumu"), poll_res.error());
}

void AccountSignin::_on_login_browser()
{
    OneDriveEngine* engine = window_.engine.get();
    // One job covers the whole exchange: the engine call returns with the final outcome, so unlike
    // the device-code path there is no second step and no waiting box.
    window_._run_async(
        [engine] { return engine->authenticate_interactive_browser(); },
        [this](const MessageResult& res) {
            window_.lbl_status->setText(status_of(res));
            if (res.ok())
                signed_in_show_explorer();
            else
                show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("OneDrive Giriş Bilgilendirmesi"), res.error());
        },
        QStringLiteral("Google Chrome'da Microsoft giriş sayfası açıldı, onayınız bekleniyor..."), this);
}

void AccountSignin::_on_import_token_dialog()
{
    // Runs wholly on the GUI thread; nothing may escape the slot.
    try {
        OneDriveEngine& engine = *window_.engine;
        // Tried first because it needs no input: when it succeeds, neither the browser nor the
        // paste dialog opens.
        const MessageResult rc = engine.import_from_rclone_config();
        if (rc.ok()) {
            window_.lbl_status->setText(status_of(rc));
            // The visible page is not changed here, unlike after a pasted token, which leads to
            // the explorer.
            page_._refresh_account_status();
            show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Otomatik Token İçe Aktarma"), rc.value());
            return;
        }
        // Has to open before the dialog, since the address to be pasted comes into being only
        // after signing in on that page.
        OneDriveEngine::_open_url_in_browser(engine.get_native_login_url());

        const QString label = QStringLiteral("Google Chrome'da açılan Microsoft sayfasında giriş yaptıktan sonra\n"
                                             "adres çubuğunda oluşan '") +
                              NATIVE_REDIRECT_URI() +
                              QStringLiteral("?code=...' adresini\n(veya Rclone JSON token metnini) buraya yapıştırın:");
        const std::optional<QString> text = ask_pasted_text(&window_, label);
        // Cancelling or pasting nothing but blanks ends the import without a message and changes
        // nothing.
        if (!text)
            return;
        const MessageResult imp = engine.import_raw_token_json(*text);
        if (imp.ok()) {
            // Comes before the box, which would otherwise hold back the refresh until the user
            // closed it.
            signed_in_show_explorer();
            show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Başarılı"), imp.value());
        } else {
            show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Hata"), imp.error());
        }
    } catch (const std::exception& e) {
        window_.lbl_status->setText(QStringLiteral("⚠ Hata: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        // An exception of unknown type carries no readable text, so the prefix stands alone.
        window_.lbl_status->setText(QStringLiteral("⚠ Hata: "));
    }
}

}  // namespace vev
