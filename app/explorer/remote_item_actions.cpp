/*
 * Carries out the commands on OneDrive items: create, rename, delete, share and open. Each method
 * first settles what it needs from the user, then gives `_run_async` a job that makes one engine
 * call and a handler for its `MessageResult`. Create, rename and delete alter the folder, so their
 * handlers meet in `change_done`, which has the remote pane list again. Sharing and opening leave
 * the listing alone and report through the status line and dialogs.
 */
#include "app/explorer/remote_item_actions.h"

#include "app/explorer/explorer_page.h"
#include "app/explorer/explorer_rows_p.h"
#include "app/explorer/remote_pane.h"
#include "app/window/roz_edere_zerodo.h"
#include "cloud_engine/onedrive_engine.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

namespace vev {

// The window is only borrowed and must outlive this object, whose lifetime is tied to `parent`.
RemoteItemActions::RemoteItemActions(RozEdereZerodo& window, QObject* parent) : QObject(parent), window_(window)
{
    setObjectName(QStringLiteral("remote_item_actions"));
}

void RemoteItemActions::change_done(bool ok, const QString& msg)
{
    // The listing that follows keeps the outcome in the status line, so a refusal is never hidden by it.
    window_.explorer_page->remote_pane->relist_after_action(
        window_.current_remote_dir, (ok ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + msg);
}

void RemoteItemActions::_on_create_remote_folder()
{
    // Tested before the name is asked for, so nobody types a name that cannot be used yet.
    if (!window_.engine->is_authenticated()) {
        explorer::show_plain_warning(&window_, QStringLiteral("Bağlantı Gerekli"),
                                     QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        return;
    }
    bool accepted = false;
    const QString typed = QInputDialog::getText(&window_, QStringLiteral("Yeni OneDrive Klasörü"),
                                                QStringLiteral("Oluşturulacak klasör adı:"), QLineEdit::Normal,
                                                QString(), &accepted);
    // The trimmed name is what gets created, while the progress text shows the name as typed.
    // Cancelling and a name of spaces only both stop here.
    const QString name = typed.trimmed();
    if (!accepted || name.isEmpty())
        return;
    OneDriveEngine* engine = window_.engine.get();
    // The parent folder is the one shown once the dialog has closed. The handler reads
    // `current_remote_dir` afresh, so the relisting is for the folder on screen when the job ends.
    window_._run_async(
        [engine](const QString& parent_path, const QString& folder_name) {
            return engine->create_folder(parent_path, folder_name);
        },
        [this](MessageResult res) { change_done(res.ok(), res.ok() ? res.value() : res.error()); },
        QStringLiteral("OneDrive üzerinde '") + typed + QStringLiteral("' klasörü oluşturuluyor..."), this,
        window_.current_remote_dir, name);
}

void RemoteItemActions::_on_rename_remote_item(const CloudItem& item)
{
    bool accepted = false;
    const QString typed = QInputDialog::getText(&window_, QStringLiteral("Yeniden Adlandır"), QStringLiteral("Yeni ad:"),
                                                QLineEdit::Normal, item.name, &accepted);
    const QString new_name = typed.trimmed();
    // The dialog starts with the present name, so confirming it unchanged makes no request. The
    // comparison uses the trimmed text: "a.txt " for an item named "a.txt" counts as unchanged as
    // well.
    if (!accepted || new_name.isEmpty() || new_name == item.name)
        return;
    OneDriveEngine* engine = window_.engine.get();
    // The item is addressed by its id and not by its path, so opening another folder in the
    // meantime does not change which item is renamed.
    window_._run_async([engine](const QString& id, const QString& name) { return engine->rename_item(id, name); },
                       [this](MessageResult res) { change_done(res.ok(), res.ok() ? res.value() : res.error()); },
                       QLatin1Char('\'') + item.name + QStringLiteral("' yeniden adlandırılıyor..."), this, item.id,
                       new_name);
}

void RemoteItemActions::_on_delete_remote_item(const CloudItem& item)
{
    // The question comes before any engine call, so every answer other than yes leaves OneDrive
    // untouched.
    const bool yes = explorer::ask_plain_yes_no(
        &window_, QStringLiteral("Silme Onayı"),
        QLatin1Char('\'') + item.name +
            QStringLiteral("' öğesini OneDrive geri dönüşüm kutusuna taşımak istediğinize emin misiniz?"));
    if (!yes)
        return;
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async([engine](const QString& id, const QString& name) { return engine->delete_item(id, name); },
                       [this](MessageResult res) { change_done(res.ok(), res.ok() ? res.value() : res.error()); },
                       QLatin1Char('\'') + item.name + QStringLiteral("' siliniyor..."), this, item.id, item.name);
}

void RemoteItemActions::_on_share_remote_item(const CloudItem& item)
{
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async(
        [engine](const QString& id) { return engine->create_share_link(id); },
        [this](MessageResult res) {
            // On failure the clipboard keeps its former content and the error appears only in the
            // dialog.
            if (!res.ok()) {
                explorer::show_plain_warning(&window_, QStringLiteral("Paylaşım Hatası"), res.error());
                return;
            }
            // Here the success value is the link itself and not a message for the user, unlike the
            // results passed to `change_done`; it is therefore copied as it is, and the wording is
            // added around it.
            const QString link = res.value();
            QApplication::clipboard()->setText(link);
            window_.lbl_status->setText(QStringLiteral("✓ Paylaşım bağlantısı panoya kopyalandı: ") + link);
            explorer::show_plain_information(
                &window_, QStringLiteral("OneDrive Paylaşım Bağlantısı"),
                QStringLiteral("Paylaşım bağlantısı oluşturuldu ve panoya kopyalandı:\n\n") + link);
        },
        QLatin1Char('\'') + item.name + QStringLiteral("' için paylaşım bağlantısı oluşturuluyor..."), this, item.id);
}

void RemoteItemActions::_open_cloud_item(const CloudItem& item)
{
    OneDriveEngine* engine = window_.engine.get();
    // The job takes the whole `CloudItem` rather than just its id, because the engine call expects
    // the item.
    window_._run_async(
        [engine](const CloudItem& it) { return engine->open_cloud_item_locally(it); },
        [this](MessageResult res) {
            const QString msg = res.ok() ? res.value() : res.error();
            // Either outcome goes to the status line; a failure also gets a dialog, which
            // `change_done` does not show for create, rename and delete.
            window_.lbl_status->setText((res.ok() ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + msg);
            if (!res.ok())
                explorer::show_plain_warning(&window_, QStringLiteral("Açma Hatası"), msg);
        },
        QLatin1Char('\'') + item.name + QStringLiteral("' açılıyor / önbelleğe alınıyor..."), this, item);
}

}  // namespace vev
