#pragma once

#include <QIcon>
#include <QMenu>

#include <memory>

class QAction;
class QApplication;
class QSystemTrayIcon;

namespace vev {

class RozEdereZerodo;

// The tray icon with its two-entry menu. The icon belongs to the window; the menu, which the tray icon
// does not own, belongs to this record and must outlive the event loop.
struct TrayIconParts {
    QSystemTrayIcon* tray = nullptr;
    std::unique_ptr<QMenu> menu;
    QAction* act_show = nullptr;
    QAction* act_quit = nullptr;
};

TrayIconParts install_tray_icon(QApplication& app, RozEdereZerodo& window, const QIcon& icon);

// showNormal, raise, activateWindow.
void bring_window_back(RozEdereZerodo& window);

}  // namespace vev
