/*
 * One handler turns the local WebDAV server on or off. The mount manager's webdav_active flag,
 * read at the moment of the click, picks the direction, so this class keeps no state that could
 * drift from the server. Both directions refresh the mount card's label and then write the outcome
 * to the window's status label. Only a successful start goes further, to the clipboard and a modal
 * box.
 */
#include "app/multicloud/webdav_drive_toggle.h"

#include "app/multicloud/mount_card.h"
#include "app/multicloud/multicloud_widgets_p.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "bridge_engine/mount/local_mount_manager.h"
#include "cloud_engine/onedrive_engine.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

namespace vev {

namespace {

// The drive's address as users paste it; the page names the fixed port, whatever the message says.
const char kDriveAddress[] = "dav://127.0.0.1:53685/";

}  // namespace

WebdavDriveToggle::WebdavDriveToggle(RozEdereZerodo& window, MountCard& mount) : window_(window), mount_(mount) {}

void WebdavDriveToggle::_on_toggle_webdav_drive()
{
    // The gate holds for stopping too.
    if (!window_.engine->is_authenticated()) {
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Bağlantı Gerekli"),
                       QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        return;
    }
    LocalMountManager& mgr = *window_.mount_mgr;
    if (mgr.webdav_active) {
        const MessageResult stopped = mgr.stop_webdav_server();
        mount_._update_mount_status_label();
        window_.lbl_status->setText(QStringLiteral("✓ ") + (stopped.ok() ? stopped.value() : stopped.error()));
        return;
    }
    const MessageResult started = mgr.start_webdav_server();
    const QString message = started.ok() ? started.value() : started.error();
    // Refreshed before the modal box below, which blocks this method until it is closed; done
    // later, the card would show the old state behind the box.
    mount_._update_mount_status_label();
    window_.lbl_status->setText(multicloud::outcome_text(started.ok(), message));
    // A failed start leaves the user's clipboard as it was and is reported in the status label
    // alone.
    if (!started.ok())
        return;
    const QString address = QString::fromUtf8(kDriveAddress);
    QApplication::clipboard()->setText(address);
    show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Vev WebDAV Sanal Ağ Sürücüsü Aktif"),
                   message + QStringLiteral("\n\nAdres panoya kopyalandı:  ") + address +
                       QStringLiteral("\nLinux Dosya Yöneticisinde 'Diğer Konumlar -> Sunucuya Bağlan' kutusuna "
                                      "yapıştırarak OneDrive'ı doğrudan sanal ağ diski olarak gezebilirsiniz."));
}

}  // namespace vev
