#pragma once

#include <QWidget>

namespace vev {

class RozEdereZerodo;

// The transfer history page (navigation row 3); for now an empty frame.
class TransferHistoryPage : public QWidget {
    Q_OBJECT

public:
    explicit TransferHistoryPage(RozEdereZerodo& window);

    // Filled in with the history page.
    void _refresh_transfer_history_table();

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
