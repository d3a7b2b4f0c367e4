#pragma once
// Shared pieces of the explorer page tests: finding widgets, answering modal dialogs and menus, files.

#include "app/window/roz_edere_zerodo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace explorer_test {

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
#define EXPLORER_CASE(what) const explorer_test::CaseTrace case_trace_{QString(what)}

// Acts on the next modal dialog (or popup menu) once it runs its own event loop. The watch ends with
// its scope, so a dialog that never opens leaves nothing behind for the next test.
class ModalWatch {
public:
    enum class Kind { dialog, popup };

    ModalWatch(Kind kind, std::function<void(QWidget*)> act) : act_(std::move(act))
    {
        timer_ = new QTimer();
        timer_->setInterval(5);
        QObject::connect(timer_, &QTimer::timeout, [this, kind] {
            QWidget* w = kind == Kind::popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            if (!w || fired_)
                return;
            fired_ = true;
            timer_->stop();
            act_(w);
        });
        timer_->start();
    }
    ~ModalWatch() { delete timer_; }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    bool fired() const { return fired_; }

private:
    std::function<void(QWidget*)> act_;
    QTimer* timer_ = nullptr;
    bool fired_ = false;
};

template <typename T>
T* child(const QObject& root, const QString& name)
{
    T* found = root.findChild<T*>(name);
    if (!found)
        qWarning("no child named %s", qPrintable(name));
    return found;
}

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

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Rows of a table as "name|kind|size" lines, for readable failure messages.
inline QStringList rows_of(const QTableWidget& table, int columns = 3)
{
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << cell(table, r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace explorer_test
