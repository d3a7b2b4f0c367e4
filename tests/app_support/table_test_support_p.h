#pragma once
// Table cells and case names shared by the window page tests.

#include <QColor>
#include <QString>
#include <QTableWidget>
#include <QtTest>

#include <utility>

namespace app_test {

// Names the case of a table loop when a check inside it fails (the check returns through here).
class CaseTrace {
public:
    explicit CaseTrace(QString what) : what_(std::move(what)) {}
    ~CaseTrace()
    {
        if (QTest::currentTestFailed())
            qWarning("in case: %s", qPrintable(what_));
    }

private:
    QString what_;
};

inline QString cell(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

inline QString colour(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->foreground().color().name(QColor::HexRgb).toUpper() : QString();
}

}  // namespace app_test
