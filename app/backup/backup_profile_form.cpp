/*
 * Builds the new-profile card as a heading and two rows of inputs, and keeps the widgets in public
 * members so that other code can read them and connect the add button. The constructor sets up the
 * widgets and their defaults once; the one handler here copies a chosen folder into the local path
 * field. Nothing is validated or stored along the way, so the fields hold whatever was last typed
 * or picked.
 */
#include "app/backup/backup_profile_form.h"

#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "app/window/window_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vev {

// The window is kept by reference and used again when the folder dialog opens, so it must outlive
// the card.
BackupProfileForm::BackupProfileForm(RozEdereZerodo& window) : QFrame(nullptr), window_(window)
{
    setObjectName(QStringLiteral("SectionCard"));
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(14, 10, 14, 10);
    card->setSpacing(8);

    auto* lbl_f = new QLabel(
        QStringLiteral("Yeni Yedekleme & Senkronizasyon Profili Oluştur (Bilgisayar ↔ Microsoft OneDrive)"));
    lbl_f->setFont(reg_font(window_.font_family, 10));
    lbl_f->setStyleSheet(QStringLiteral("color: #34D399;"));
    card->addWidget(lbl_f);

    // Widgets and rows are created without a parent; adding the row to the card's layout hands
    // them to this frame, which then deletes them.
    auto* r1 = new QHBoxLayout();
    r1->setSpacing(8);
    inp_bp_name = new QLineEdit();
    inp_bp_name->setObjectName(QStringLiteral("inp_bp_name"));
    inp_bp_name->setPlaceholderText(QStringLiteral("Profil Adı (Örn: Çalışma Yedeği)"));
    inp_bp_name->setMinimumWidth(200);
    r1->addWidget(inp_bp_name, 3);

    cmb_bp_dir = new QComboBox();
    cmb_bp_dir->setObjectName(QStringLiteral("cmb_bp_dir"));
    // Readers should take the item data, not the label, so labels can be reworded freely. The
    // first item added becomes the current one, which makes "pc_to_cloud" the default.
    cmb_bp_dir->addItem(QStringLiteral("PC -> OneDrive (Buluta Yedekle)"), QStringLiteral("pc_to_cloud"));
    cmb_bp_dir->addItem(QStringLiteral("OneDrive -> PC (Bilgisayara)"), QStringLiteral("cloud_to_pc"));
    cmb_bp_dir->addItem(QStringLiteral("Çift Yönlü Eşitleme"), QStringLiteral("two_way"));
    r1->addWidget(cmb_bp_dir, 2);

    cmb_bp_auto = new QComboBox();
    cmb_bp_auto->setObjectName(QStringLiteral("cmb_bp_auto"));
    // Zero means no automatic run: the scheduler skips intervals of zero or less. The others are
    // minutes, so 360 becomes 21600 seconds there.
    cmb_bp_auto->addItem(QStringLiteral("Manuel Çalıştır"), 0);
    cmb_bp_auto->addItem(QStringLiteral("Her 30 Dakikada"), 30);
    cmb_bp_auto->addItem(QStringLiteral("Her 1 Saatte"), 60);
    cmb_bp_auto->addItem(QStringLiteral("Her 6 Saatte"), 360);
    r1->addWidget(cmb_bp_auto, 2);

    chk_bp_media = new QCheckBox(QStringLiteral("Sadece Medya"));
    chk_bp_media->setObjectName(QStringLiteral("chk_bp_media"));
    chk_bp_media->setToolTip(QStringLiteral("Yalnızca fotoğraf ve video dosyalarını yedekle."));
    r1->addWidget(chk_bp_media);
    card->addLayout(r1);

    auto* r2 = new QHBoxLayout();
    // The default is shown with native separators, while the picker writes Qt's forward slashes.
    // On Windows the field can therefore hold either form.
    inp_bp_local = new QLineEdit(QDir::toNativeSeparators(QDir::home().filePath(QStringLiteral("Pictures"))));
    inp_bp_local->setObjectName(QStringLiteral("inp_bp_local"));
    inp_bp_local->setPlaceholderText(QStringLiteral("Bilgisayar Klasörü..."));
    r2->addWidget(inp_bp_local, 2);

    btn_bp_pick_local = make_button(QStringLiteral("btn_bp_pick_local"), QStringLiteral("Yerel Klasör Seç"), reg_font(window_.font_family, 9));
    connect(btn_bp_pick_local, &QPushButton::clicked, this, [this] { _on_pick_bp_local(); });
    r2->addWidget(btn_bp_pick_local);

    inp_bp_remote = new QLineEdit(QStringLiteral("/Vev_Yedekler/Ozel"));
    inp_bp_remote->setObjectName(QStringLiteral("inp_bp_remote"));
    inp_bp_remote->setPlaceholderText(QStringLiteral("OneDrive Hedef Klasörü (Örn: /Vev_Yedekler/Belgeler)"));
    r2->addWidget(inp_bp_remote, 2);

    // Wired by the page, which owns adding.
    btn_bp_add = make_button(QStringLiteral("btn_bp_add"), QStringLiteral("Yedekleme Profili Ekle"), reg_font(window_.font_family, 9));
    r2->addWidget(btn_bp_add);
    card->addLayout(r2);
}

void BackupProfileForm::_on_pick_bp_local()
{
    // Blocks until the dialog closes, but events are still handled meanwhile. It opens at the home
    // folder, not at the path already in the field.
    const QString path = QFileDialog::getExistingDirectory(
        &window_, QStringLiteral("Yedeklenecek Bilgisayar Klasörünü Seçin"), QDir::homePath());
    if (!path.isEmpty())
        inp_bp_local->setText(path);
}

}  // namespace vev
