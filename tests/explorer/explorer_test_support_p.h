#pragma once
// Shared pieces of the explorer page tests: finding widgets, answering modal dialogs and menus, files.

#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/table_test_support_p.h"

#include <QApplication>
#include <QContextMenuEvent>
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

using app_test::CaseTrace;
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

using app_test::cell;
using app_test::colour;

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A program named xdg-open that notes what it was asked to open.
inline QString make_opener(const QString& dir, const QString& log)
{
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/xdg-open");
    write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(log) + "'\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

inline QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QPoint row_point(const QTableWidget& table, int row)
{
    return table.visualItemRect(table.item(row, 0)).center();
}

// A right click as the user makes it: the context-menu event the table's viewport would get.
inline void right_click(QTableWidget& table, const QPoint& pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table.viewport(), &event);
}

// Logs the fake's test tokens into the window's engine.
inline void sign_in(vev::RozEdereZerodo& window)
{
    QVERIFY(window.engine->_save_tokens(nlohmann::ordered_json{
        {"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh"}, {"expires_in", 3600}}));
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
