/*
 * Builds the account and settings page from three stacked cards and keeps its texts and quota bar
 * in step with the engine's sign-in state. A refresh raises a serial number, then either paints
 * the signed-out state at once or asks the engine for account data in the background. That answer
 * arrives in account_done, which drops it if the serial has moved on in the meantime. Sign-out
 * clears the engine and the window's item lists first and then runs the same refresh. The sign-in
 * buttons are handled by the AccountSignin child, which calls back into the refresh after a
 * successful sign-in.
 */
#include "app/account/account_page.h"

#include "app/account/account_signin.h"
#include "app/account/account_texts.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "cloud_engine/onedrive_engine.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

// Every text on this page is shown as written, never as markup.
QLabel* plain_label(const QString& name, const QString& text)
{
    // Created without a parent: the layout that takes the label passes it to the card widget,
    // which then owns and deletes it.
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* styled_label(const QString& name, const QString& text, const QFont& font, const QString& style)
{
    QLabel* label = plain_label(name, text);
    label->setFont(font);
    // With an empty style no style sheet is set, so the label keeps the colours it inherits.
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// A card of the page and its column, with the margins all three cards share.
QVBoxLayout* section_card(int spacing)
{
    // The card has no parent yet. Callers fill the returned column and then add its
    // parentWidget(), which is this card, to the page layout; only that step gives the card an
    // owner and puts it on screen.
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("SectionCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(spacing);
    return column;
}

QString settings_text(const OneDriveEngine& engine, const char* key)
{
    // No fallback is passed, so a missing key leaves the field empty, and a value that is not a
    // string shows as its JSON text. The engine must already exist when the page is built.
    return account::member_text(*engine.settings(), key);
}

}  // namespace

// The window is kept by reference and has to outlive the page.
AccountPage::AccountPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_account"));
    // Must exist before build_account_card runs, because the sign-in buttons connect to it as
    // their receiver and a null receiver would leave them dead.
    signin = new AccountSignin(window_, *this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(12);
    build_account_card(*layout);
    build_settings_card(*layout);
    build_info_card(*layout);
    // Takes up the spare height, so the cards stay at the top instead of spreading over the page.
    layout->addStretch(1);
}

void AccountPage::build_account_card(QVBoxLayout& layout)
{
    const QString& family = window_.font_family;
    QVBoxLayout* al = section_card(8);

    al->addWidget(styled_label(QStringLiteral("lbl_acc_title"),
                               QStringLiteral("Microsoft OneDrive Hesap ve Depolama Kotası Durumu"), reg_font(family, 11),
                               QStringLiteral("color: #34D399;")));
    lbl_acc_details = styled_label(QStringLiteral("lbl_acc_details"), QStringLiteral("Hesap Durumu: Henüz bağlanmadı."),
                                   reg_font(family, 10), QString());
    al->addWidget(lbl_acc_details);

    quota_bar = new QProgressBar();
    quota_bar->setObjectName(QStringLiteral("quota_bar"));
    // Matches the 0 to 100 that quota_value returns; changing the range here means changing the
    // limits there as well.
    quota_bar->setRange(0, 100);
    quota_bar->setValue(0);
    quota_bar->setFixedHeight(16);
    al->addWidget(quota_bar);

    auto* auth_btns = new QHBoxLayout();
    auth_btns->setSpacing(8);
    // Makes one button, stores it in the member passed by reference and appends it to the row, so
    // the order of the calls below is the order on screen. The lambda holds locals by reference
    // and must not outlive this function.
    auto button = [&](QPushButton*& target, const char* name, const QString& text, const QString& tip) {
        target = new QPushButton(text);
        target->setObjectName(QLatin1String(name));
        target->setToolTip(tip);
        target->setCursor(Qt::PointingHandCursor);
        target->setFont(reg_font(family, 9));
        auth_btns->addWidget(target);
    };
    button(btn_login_device, "btn_login_device", QStringLiteral("1. Cihaz Kodu ile Bağlan (Önerilen)"),
           QStringLiteral("Microsoft kimlik platformunun resmi giriş sunucusu (login.microsoftonline.com) üzerinden "
                          "tek kullanımlık cihaz koduyla güvenli giriş sağlar."));
    button(btn_login_browser, "btn_login_browser", QStringLiteral("2. Tarayıcı ile Bağlan"),
           QStringLiteral("Tarayıcı OAuth penceresi ile tek tıkla Microsoft hesabı bağlar."));
    button(btn_import_rclone, "btn_import_rclone", QStringLiteral("3. URL / Token ile Bağlan"),
           QStringLiteral("Doğrudan Microsoft yönlendirme URL'si veya token JSON'u yapıştırarak bağlanır."));
    button(btn_logout, "btn_logout", QStringLiteral("Oturumu Kapat"),
           QStringLiteral("Kayıtlı OneDrive oturumunu temizler ve çıkış yapar."));
    // The third argument bounds the life of each connection: the sign-in ones end with signin and
    // the sign-out one with the page, so no lambda runs for a destroyed object.
    connect(btn_login_device, &QPushButton::clicked, signin, [this] { signin->_on_login_device_code(); });
    connect(btn_login_browser, &QPushButton::clicked, signin, [this] { signin->_on_login_browser(); });
    connect(btn_import_rclone, &QPushButton::clicked, signin, [this] { signin->_on_import_token_dialog(); });
    connect(btn_logout, &QPushButton::clicked, this, [this] { _on_logout(); });
    al->addLayout(auth_btns);
    layout.addWidget(al->parentWidget());
}

void AccountPage::build_settings_card(QVBoxLayout& layout)
{
    QVBoxLayout* cl = section_card(8);
    cl->addWidget(styled_label(QStringLiteral("lbl_cfg"),
                               QStringLiteral("Gelişmiş Bağlantı ve Özel Azure App (Client ID) Ayarları"),
                               reg_font(window_.font_family, 10), QStringLiteral("color: #6CB4FF;")));

    // The grid keeps the application font: no font, style sheet or tool tip of its own.
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    grid->addWidget(plain_label(QStringLiteral("lbl_client_id"), QStringLiteral("Microsoft OAuth2 Client ID:")), 0, 0);
    // Both fields are filled from the settings once, while the page is built. An account refresh
    // leaves them alone, so it never overwrites something half typed.
    inp_client_id = new QLineEdit(settings_text(*window_.engine, "client_id"));
    inp_client_id->setObjectName(QStringLiteral("inp_client_id"));
    grid->addWidget(inp_client_id, 0, 1);
    grid->addWidget(plain_label(QStringLiteral("lbl_backup_dir"), QStringLiteral("Yerel Yedekleme Klasörü:")), 1, 0);
    inp_default_backup_dir = new QLineEdit(settings_text(*window_.engine, "default_backup_local_dir"));
    inp_default_backup_dir->setObjectName(QStringLiteral("inp_default_backup_dir"));
    grid->addWidget(inp_default_backup_dir, 1, 1);
    btn_save_cfg = new QPushButton(QStringLiteral("✓ Ayarları Kaydet"));
    btn_save_cfg->setObjectName(QStringLiteral("btn_save_cfg"));
    btn_save_cfg->setCursor(Qt::PointingHandCursor);
    connect(btn_save_cfg, &QPushButton::clicked, this, [this] { _on_save_settings(); });
    // Row 0, column 2, two rows high and one column wide: the button stands beside both fields.
    grid->addWidget(btn_save_cfg, 0, 2, 2, 1);
    cl->addLayout(grid);
    layout.addWidget(cl->parentWidget());
}

void AccountPage::build_info_card(QVBoxLayout& layout)
{
    const QString& family = window_.font_family;
    QVBoxLayout* el = section_card(6);
    el->addWidget(styled_label(QStringLiteral("lbl_ext"), QStringLiteral("Vev Zozod — Zozod Yedekleme ve Eşitleme"),
                               reg_font(family, 10), QStringLiteral("color: #A78BFA;")));
    QLabel* lbl_ext_desc = styled_label(
        QStringLiteral("lbl_ext_desc"),
        QStringLiteral("Vev Zozod, Microsoft Graph API v1.0 resmi OAuth 2.0 protokolünü kullanır. "
                       "Şifreniz hiçbir zaman Vev Zozod tarafından görülmez veya saklanmaz; giriş işlemi doğrudan "
                       "Microsoft'un resmi sayfasında (login.microsoftonline.com / login.live.com) gerçekleşir. "
                       "'1. Microsoft Cihaz Kodu ile Bağlan' seçeneği, yerel makineye yönlendirme gerektirmeden "
                       "doğrudan Microsoft sitesi üzerinden tek bir kodla bağlanır."),
        reg_font(family, 9), QStringLiteral("color: #B3B3B3;"));
    // Without wrapping, the long paragraph would be laid out on one line and force a very wide
    // minimum width on the page.
    lbl_ext_desc->setWordWrap(true);
    el->addWidget(lbl_ext_desc);
    layout.addWidget(el->parentWidget());
}

void AccountPage::_on_save_settings()
{
    // Holds just the two keys this form edits. Blanks at both ends are cut and an emptied field
    // goes in as an empty string, not as a missing key. toStdString gives UTF-8, the encoding the
    // JSON library expects.
    Json new_settings = Json::object();
    new_settings["client_id"] = inp_client_id->text().trimmed().toStdString();
    new_settings["default_backup_local_dir"] = inp_default_backup_dir->text().trimmed().toStdString();
    // Qt does not support exceptions that leave a slot, so a failed save has to end here as a
    // status message.
    try {
        window_.engine->save_settings(new_settings);
    } catch (const std::exception& e) {
        // The fields keep what was typed, so the user can try again.
        window_.lbl_status->setText(QStringLiteral("⚠ Ayarlar kaydedilemedi: ") + QString::fromUtf8(e.what()));
        return;
    }
    window_.lbl_status->setText(QStringLiteral("✓ Vev Zozod ayarları kaydedildi."));
}

void AccountPage::_refresh_account_status()
{
    // Raised before the sign-in check so that the signed-out branch also makes pending answers
    // stale. For example, a request leaves with serial 3, the user signs out and the serial
    // becomes 4; the answer still carries 3 and account_done ignores it.
    const quint64 serial = ++refresh_serial_;
    // The background job captures the engine pointer alone and not the page, so it has no way to
    // touch widgets from another thread. The results are painted in account_done.
    OneDriveEngine* engine = window_.engine.get();
    if (!engine->is_authenticated()) {
        window_.lbl_top_account->setText(QStringLiteral("OneDrive: Bağlı Değil"));
        window_.lbl_top_account->setStyleSheet(QLatin1String(account::AMBER_HEADER_STYLE));
        lbl_acc_details->setText(QString::fromUtf8(account::NOT_SIGNED_IN_DETAILS));
        // Clears the figure of the account that was shown before.
        quota_bar->setValue(0);
        return;
    }
    window_._run_async([engine] { return engine->get_account_and_quota(); },
                       [this, serial](const Result<Json>& res) { account_done(serial, res); },
                       QStringLiteral("Microsoft OneDrive hesap ve kota bilgileri alınıyor..."), this);
}

void AccountPage::account_done(quint64 serial, const Result<Json>& res)
{
    // A later refresh or a sign-out since this request: its answer no longer describes the account.
    if (serial != refresh_serial_)
        return;
    // A failed request changes the two texts only; the bar and the header colour stay as the last
    // refresh left them.
    if (!res.ok()) {
        window_.lbl_top_account->setText(QStringLiteral("OneDrive: Token Yenileme Gerekli"));
        lbl_acc_details->setText(QStringLiteral("Bağlantı uyarısı: ") + res.error());
        return;
    }
    const Json& info = res.value();
    window_.lbl_top_account->setText(account::header_text(info));
    window_.lbl_top_account->setStyleSheet(QLatin1String(account::GREEN_HEADER_STYLE));
    lbl_acc_details->setText(account::details_text(info));
    quota_bar->setValue(account::quota_value(info));
    // Reached only by a current and successful answer, so neither a stale nor a failed one reloads
    // the remote folder.
    window_._navigate_remote(window_.current_remote_dir);
}

void AccountPage::_on_logout()
{
    // The engine has to be signed out before the refresh below, which asks it for the sign-in
    // state to choose its branch. The two item lists are emptied before the signal goes out, so
    // directly connected slots already find them empty.
    window_.engine->logout();
    window_._remote_items = {};
    window_._media_items = {};
    // The explorer and the gallery empty their tables themselves.
    emit window_.account_signed_out();
    _refresh_account_status();
    window_.lbl_status->setText(QStringLiteral("✓ Microsoft OneDrive oturumu kapatıldı."));
}

}  // namespace vev
