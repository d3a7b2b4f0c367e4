#pragma once

#include <QWidget>

namespace vev {

class RozEdereZerodo;

// The account and settings page (navigation row 4); for now an empty frame.
class AccountPage : public QWidget {
    Q_OBJECT

public:
    explicit AccountPage(RozEdereZerodo& window);

    // Filled in with the account page: header state, details and quota.
    void _refresh_account_status();

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
