#pragma once

#include "cloud_engine/core/result.h"

#include <nlohmann/json.hpp>

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vev {

class AccountSignin;
class RozEdereZerodo;

// The account and settings page (navigation row 4): the account card with the sign-in buttons and the
// quota bar, the settings form and the information card.
class AccountPage : public QWidget {
    Q_OBJECT

public:
    explicit AccountPage(RozEdereZerodo& window);

    // Shows the signed-out state at once, or fetches account and quota in the background; a fetched
    // answer lists the explorer's current OneDrive folder again.
    void _refresh_account_status();
    void _on_logout();
    void _on_save_settings();

    QLabel* lbl_acc_details = nullptr;
    QProgressBar* quota_bar = nullptr;
    QLineEdit* inp_client_id = nullptr;
    QLineEdit* inp_default_backup_dir = nullptr;
    QPushButton* btn_login_device = nullptr;
    QPushButton* btn_login_browser = nullptr;
    QPushButton* btn_import_rclone = nullptr;
    QPushButton* btn_logout = nullptr;
    QPushButton* btn_save_cfg = nullptr;

    AccountSignin* signin = nullptr;

private:
    void build_account_card(QVBoxLayout& layout);
    void build_settings_card(QVBoxLayout& layout);
    void build_info_card(QVBoxLayout& layout);
    void account_done(quint64 serial, const Result<nlohmann::ordered_json>& res);

    RozEdereZerodo& window_;
    // Raised by every refresh and every sign-out: only the answer of the latest refresh since the last
    // sign-out is shown, so a late answer never brings a signed-out account back on screen.
    quint64 refresh_serial_ = 0;
};

}  // namespace vev
