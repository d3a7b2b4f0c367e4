#pragma once
// Shared pieces of the multi-cloud page tests: stand-ins for lsblk, the opener and gio on PATH, and table
// rows as text; widgets by name, menus and boxes as the explorer tests find them.

#include "app/multicloud/multi_cloud_page.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/table_test_support_p.h"
#include "tests/explorer/explorer_test_support_p.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace multicloud_test {

using app_test::CaseTrace;
using app_test::cell;
using app_test::colour;
using explorer_test::child;
using explorer_test::ModalWatch;
using explorer_test::right_click;
#define MULTICLOUD_CASE(what) const multicloud_test::CaseTrace case_trace_{QString(what)}

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder first on PATH with `lsblk` (prints the answer the test set),
// `xdg-open` and `gio` (each notes its arguments, one call a line).
class StubBin {
public:
    StubBin()
    {
        saved_path_ = qgetenv("PATH");
        stub(QStringLiteral("xdg-open"), "printf '%s\\n' \"$*\" >> '" + log(QStringLiteral("xdg-open")) + "'\n");
        stub(QStringLiteral("gio"), "printf '%s\\n' \"$*\" >> '" + log(QStringLiteral("gio")) + "'\n");
        set_lsblk(R"({"blockdevices": []})");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":/usr/bin:/bin");
    }
    ~StubBin() { qputenv("PATH", saved_path_); }
    StubBin(const StubBin&) = delete;
    StubBin& operator=(const StubBin&) = delete;

    // The next scans print `json`.
    void set_lsblk(const QByteArray& json)
    {
        write_file(dir_.filePath(QStringLiteral("lsblk.json")), json);
        stub(QStringLiteral("lsblk"), "cat '" + QFile::encodeName(dir_.filePath(QStringLiteral("lsblk.json"))) + "'\n");
    }

    QStringList calls(const QString& program) const
    {
        return QString::fromUtf8(read_file(dir_.filePath(program + QStringLiteral(".log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clear_calls()
    {
        QFile::remove(dir_.filePath(QStringLiteral("xdg-open.log")));
        QFile::remove(dir_.filePath(QStringLiteral("gio.log")));
    }

private:
    QByteArray log(const QString& program) const { return QFile::encodeName(dir_.filePath(program + QStringLiteral(".log"))); }
    void stub(const QString& name, const QByteArray& body)
    {
        const QString path = dir_.filePath(name);
        write_file(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir dir_;
    QByteArray saved_path_;
};

// One block device of an lsblk answer; a null field is left out of the JSON as lsblk prints null.
inline QByteArray lsblk_answer(const QStringList& devices)
{
    return "{\"blockdevices\": [" + devices.join(QLatin1Char(',')).toUtf8() + "]}";
}

inline QString lsblk_device(const QString& name, const QString& label, const QString& size, const QString& avail,
                            const QString& use, const QString& mountpoint, bool rm, const QString& model,
                            const QString& tran)
{
    auto text = [](const QString& v) { return v.isNull() ? QStringLiteral("null") : QLatin1Char('"') + v + QLatin1Char('"'); };
    return QStringLiteral(R"({"name": %1, "label": %2, "size": %3, "fsavail": %4, "fsuse%": %5, "mountpoint": %6,)"
                          R"( "rm": %7, "hotplug": %7, "type": "part", "model": %8, "tran": %9})")
        .arg(text(name), text(label), text(size), text(avail), text(use), text(mountpoint),
             rm ? QStringLiteral("true") : QStringLiteral("false"), text(model), text(tran));
}

inline QStringList rows_of(const QTableWidget& table)
{
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << cell(table, r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline void sign_in(vev::RozEdereZerodo& window)
{
    QVERIFY(window.engine->_save_tokens(nlohmann::ordered_json{
        {"access_token", "fake-access-token"}, {"refresh_token", "fake-refresh"}, {"expires_in", 3600}}));
}

}  // namespace multicloud_test
