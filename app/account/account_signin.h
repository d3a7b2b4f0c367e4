#pragma once

#include "cloud_engine/core/result.h"

#include <nlohmann/json.hpp>

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace vev {

class AccountPage;
class RozEdereZerodo;

// The window side of the three sign-in buttons: device code and browser sign-in run in the background,
// the token import runs on the GUI thread. All protocol work is the engine's.
class AccountSignin : public QObject {
    Q_OBJECT

public:
    AccountSignin(RozEdereZerodo& window, AccountPage& page);

    void _on_login_device_code();
    void _on_login_browser();
    void _on_import_token_dialog();

    // The newest device-code box while it is open; a closed box deletes itself and this turns null.
    QPointer<QMessageBox> _device_code_box;

private:
    void _step1_done(const Result<nlohmann::ordered_json>& res);
    void _poll_done(const MessageResult& poll_res);
    void signed_in_show_explorer();

    RozEdereZerodo& window_;
    AccountPage& page_;
};

}  // namespace vev
