/*
 * Builds the tray icon and its menu and wires them to the window and the application. The show
 * entry and a plain click on the icon both end in bring_window_back.
 */
#include "app/start/tray_icon.h"

#include "app/window/roz_edere_zerodo.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vev {

void bring_window_back(RozEdereZerodo& window)
{
    // Shows a hidden or minimised window, and also ends a maximised state. The next two calls
    // restack it and ask for the focus, which showing alone does not ensure.
    window.showNormal();
    window.raise();
    window.activateWindow();
}

TrayIconParts install_tray_icon(QApplication& app, RozEdereZerodo& window, const QIcon& icon)
{
    TrayIconParts parts;
    parts.tray = new QSystemTrayIcon(icon, &window);
    parts.tray->setToolTip(QStringLiteral("Vev Zozod (OneDrive)"));
    parts.menu = std::make_unique<QMenu>();
    parts.act_show = parts.menu->addAction(QStringLiteral("Vev Zozod Penceresini Göster"));
    parts.act_show->setObjectName(QStringLiteral("act_show"));
    // The window is also the context object, so the connection ends with it and the captured
    // reference is not used afterwards.
    QObject::connect(parts.act_show, &QAction::triggered, &window, [&window] { bring_window_back(window); });
    parts.act_quit = parts.menu->addAction(QStringLiteral("Çıkış"));
    parts.act_quit->setObjectName(QStringLiteral("act_quit"));
    QObject::connect(parts.act_quit, &QAction::triggered, &app, &QApplication::quit);
    parts.tray->setContextMenu(parts.menu.get());
    QObject::connect(parts.tray, &QSystemTrayIcon::activated, &window,
                     [&window](QSystemTrayIcon::ActivationReason reason) {
                         // Other reasons, such as the right click that opens the menu, leave the
                         // window alone.
                         if (reason == QSystemTrayIcon::Trigger)
                             bring_window_back(window);
                     });
    parts.tray->show();
    window._tray = parts.tray;
    return parts;
}

}  // namespace vev
