#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QTableWidget;

namespace vev {

class RozEdereZerodo;

// The transfer history page (navigation row 3): a title row with a refresh button above the read-only
// table of the history store, newest first. The page keeps no copy of the records.
class TransferHistoryPage : public QWidget {
    Q_OBJECT

public:
    explicit TransferHistoryPage(RozEdereZerodo& window);

    // Reads the store again and rebuilds every row. No sign-in, no status text, no box.
    void _refresh_transfer_history_table();

    // Column 1: "↑" anywhere is green, else "↓" anywhere blue, else purple.
    static QColor direction_colour(const QString& direction);
    // Column 4: exactly "Başarılı" is green, anything else red.
    static QColor status_colour(const QString& status);

    QTableWidget* tbl_history = nullptr;

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
