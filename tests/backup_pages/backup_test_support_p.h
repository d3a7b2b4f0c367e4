#pragma once
// Shared pieces of the backup page tests: stored profiles, table cells, and answering modal boxes and
// pop-up menus from inside their own event loops.

#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/config/engine_module.h"
#include "cloud_engine/onedrive_engine.h"
#include "tests/app_support/message_boxes_p.h"
#include "tests/app_support/table_test_support_p.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

namespace backup_test {

using app_test::CaseTrace;
#define BACKUP_CASE(what) const backup_test::CaseTrace case_trace_{QString(what)}

using app_test::BoxCloser;
using app_test::SeenBox;

// Acts once on the next pop-up menu; a menu that never opens leaves nothing behind.
class MenuWatch {
public:
    explicit MenuWatch(std::function<void(QMenu*)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || fired_)
                return;
            fired_ = true;
            timer_.stop();
            texts.clear();
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
            act_(menu);
        });
        timer_.start(5);
    }

    bool fired() const { return fired_; }
    QStringList texts;

private:
    std::function<void(QMenu*)> act_;
    QTimer timer_;
    bool fired_ = false;
};

// Clicks the entry with that text, as the user would; unknown text just closes the menu.
inline void choose(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
            return;
        }
    }
    menu->close();
}

using app_test::cell;
using app_test::colour;

inline vev::BackupProfile profile(const QString& id, const QString& name, const QString& local_dir,
                                  const QString& remote_dir, const QString& direction = QStringLiteral("pc_to_cloud"),
                                  int interval = 0, bool only_media = false)
{
    vev::BackupProfile p;
    p.id = id;
    p.name = name;
    p.local_dir = local_dir;
    p.remote_dir = remote_dir;
    p.direction = direction;
    p.auto_interval_min = interval;
    p.only_media = only_media;
    return p;
}

inline QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList stored_ids()
{
    QStringList ids;
    for (const vev::BackupProfile& p : vev::OneDriveEngine::load_backup_profiles())
        ids << p.id;
    return ids;
}

inline void reset_state_files()
{
    QFile::remove(vev::BACKUP_PROFILES_FILE());
    QFile::remove(vev::TRANSFER_HISTORY_FILE());
    vev::OneDriveEngine::take_state_file_notice();
}

}  // namespace backup_test
