/*
 * Builds the window's widget tree from top to bottom: a header card, a body with the navigation
 * list beside the page stack, and a status footer. List and stack are tied by position alone, so
 * the texts in nav_items, the six page-building calls and the row numbers used by the header
 * buttons must keep one order. The pages are constructed before the footer exists, while
 * lbl_status and progress_bar are still null; since a background call writes to lbl_status at
 * once, no page constructor may start one. font_family must be set before the build begins.
 */
#include "app/window/roz_edere_zerodo.h"

#include "app/account/account_page.h"
#include "app/backup/backup_center_page.h"
#include "app/backup/transfer_history_page.h"
#include "app/explorer/explorer_page.h"
#include "app/gallery/gallery_page.h"
#include "app/multicloud/multi_cloud_page.h"
#include "app/start/module_load.h"
#include "app/window/window_fonts.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vev {

namespace {

// The label is created without a parent; the layout it is added to gives it one, and with that an
// owner. The style text is read as Latin-1, so it has to stay plain ASCII.
QLabel* make_label(const QString& name, const QString& text, const QFont& font, const char* style)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // Plain text only: a name with markup in it is shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

}  // namespace

void RozEdereZerodo::_build_ui()
{
    // The window takes ownership of the central widget, and the layout installed on it adopts the
    // cards added below, so nothing here is deleted by hand.
    auto* central = new QWidget();
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(14, 12, 14, 10);
    root->setSpacing(10);

    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("HeaderCard"));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(14, 8, 16, 8);
    hl->setSpacing(12);

    auto* logo_lbl = new QLabel();
    logo_lbl->setObjectName(QStringLiteral("logo_lbl"));
    logo_lbl->setFixedSize(36, 36);
    logo_lbl->setStyleSheet(QStringLiteral("background: transparent;"));
    const QString logo_path = asset_path("icon_128.png");
    if (QFileInfo::exists(logo_path)) {
        // A missing or undecodable icon leaves the label empty, but its fixed 36 by 36 size keeps
        // the header's layout unchanged.
        const QPixmap logo(logo_path);
        if (!logo.isNull())
            logo_lbl->setPixmap(logo.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    auto* lbl_brand = make_label(QStringLiteral("lbl_brand"), QStringLiteral("Vev Zozod"), reg_font(font_family, 13),
                                 "color: #6CB4FF; background: transparent;");
    auto* lbl_sub = make_label(QStringLiteral("lbl_sub"), QStringLiteral("OneDrive, Medya ve Yedekleme Merkezi"),
                               reg_font(font_family, 9), "color: #B3B3B3; background: transparent;");
    lbl_top_account = make_label(QStringLiteral("lbl_top_account"), QStringLiteral("OneDrive: Bağlantı Bekleniyor"),
                                 reg_font(font_family, 9), "color: #FBBF24; background: transparent;");

    // The handlers look nav_list up when clicked, so they may be wired before it exists.
    auto* btn_quick_mount = new QPushButton(QStringLiteral("Çoklu Zozod"));
    btn_quick_mount->setObjectName(QStringLiteral("btn_quick_mount"));
    btn_quick_mount->setCursor(Qt::PointingHandCursor);
    btn_quick_mount->setFont(reg_font(font_family, 9));
    // Row 5 is the sixth entry, the multi-cloud page. Going through the list rather than the stack
    // keeps the highlighted row and the visible page in step.
    connect(btn_quick_mount, &QPushButton::clicked, this, [this] { nav_list->setCurrentRow(5); });
    auto* btn_quick_connect = new QPushButton(QStringLiteral("Hesap Ayarları"));
    btn_quick_connect->setObjectName(QStringLiteral("btn_quick_connect"));
    btn_quick_connect->setCursor(Qt::PointingHandCursor);
    btn_quick_connect->setFont(reg_font(font_family, 9));
    // Row 4 is the fifth entry, the account page.
    connect(btn_quick_connect, &QPushButton::clicked, this, [this] { nav_list->setCurrentRow(4); });

    hl->addWidget(logo_lbl);
    hl->addWidget(lbl_brand);
    // The only stretch in this row: the subtitle takes the spare width and pushes the account
    // label and both buttons to the right edge.
    hl->addWidget(lbl_sub, 1);
    hl->addWidget(lbl_top_account);
    hl->addWidget(btn_quick_mount);
    hl->addWidget(btn_quick_connect);
    root->addWidget(header);

    auto* body = new QHBoxLayout();
    body->setSpacing(12);

    nav_list = new QListWidget();
    nav_list->setObjectName(QStringLiteral("nav_list"));
    nav_list->setFixedWidth(235);
    nav_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nav_list->setFont(reg_font(font_family, 10));
    nav_list->setSpacing(4);
    // An entry's position here is the index of its page in the stack, so a new or moved entry
    // needs the same change in the build calls below and in the header buttons' row numbers.
    nav_items = QStringList{
        QStringLiteral("Zozod ve Bilgisayar Gezgini"), QStringLiteral("Fotoğraf ve Video Galerisi"),
        QStringLiteral("Yedekleme ve Eşitleme"),       QStringLiteral("Transfer Geçmişi"),
        QStringLiteral("Hesap ve Depolama Kotası"),    QStringLiteral("Çoklu Zozod ve Disk"),
    };
    for (const QString& text : nav_items)
        nav_list->addItem(new QListWidgetItem(text));

    pages = new QStackedWidget();
    pages->setObjectName(QStringLiteral("pages"));
    // Each call appends one page, so the order of the calls yields indexes 0 to 5.
    _build_page_1_dual_explorer();
    _build_page_2_media_gallery();
    _build_page_3_backup_center();
    _build_page_4_transfer_history();
    _build_page_5_account_settings();
    _build_page_6_multicloud_and_mount();

    // Wired once the stack is full, so every row that can be selected already has its page.
    connect(nav_list, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
    // The stack shows its first page by itself; this gives the list the matching highlight.
    nav_list->setCurrentRow(0);

    body->addWidget(nav_list);
    body->addWidget(pages, 1);
    root->addLayout(body, 1);

    auto* footer = new QFrame();
    footer->setObjectName(QStringLiteral("StatusFooter"));
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(14, 6, 14, 6);
    fl->setSpacing(12);

    progress_bar = new QProgressBar();
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setFixedWidth(220);
    progress_bar->setFixedHeight(14);
    // Progress calls report percentages, and _on_prog relies on this range to have values outside
    // it ignored.
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    // Hidden until a call with use_progress starts; while hidden it takes no room and the status
    // label gets the whole width.
    progress_bar->setVisible(false);

    lbl_status = make_label(QStringLiteral("lbl_status"),
                            QStringLiteral("Hazır — Dosya ve klasörleri sürükleyip bırakabilir veya listeden seçebilirsiniz."),
                            reg_font(font_family, 9), "color: #B3B3B3; background: transparent;");

    fl->addWidget(lbl_status, 1);
    fl->addWidget(progress_bar);
    root->addWidget(footer);
}

void RozEdereZerodo::_build_page_1_dual_explorer()
{
    // The page receives the window itself, but explorer_page is assigned only after the
    // constructor returns, so it is still null while that constructor runs. The stack becomes the
    // owner and the member is a plain pointer to it.
    explorer_page = new ExplorerPage(*this);
    pages->addWidget(explorer_page);
}

void RozEdereZerodo::_build_page_2_media_gallery()
{
    gallery_page = new GalleryPage(*this);
    pages->addWidget(gallery_page);
}

void RozEdereZerodo::_build_page_3_backup_center()
{
    backup_center_page = new BackupCenterPage(*this);
    pages->addWidget(backup_center_page);
}

void RozEdereZerodo::_build_page_4_transfer_history()
{
    transfer_history_page = new TransferHistoryPage(*this);
    pages->addWidget(transfer_history_page);
}

void RozEdereZerodo::_build_page_5_account_settings()
{
    // Lands at index 4, the row that btn_quick_connect selects.
    account_page = new AccountPage(*this);
    pages->addWidget(account_page);
}

void RozEdereZerodo::_build_page_6_multicloud_and_mount()
{
    // Lands at index 5, the row that btn_quick_mount selects.
    multicloud_page = new MultiCloudPage(*this);
    pages->addWidget(multicloud_page);
}

}  // namespace vev
