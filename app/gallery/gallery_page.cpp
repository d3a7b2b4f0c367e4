/*
 * Builds the gallery page, with a toolbar above a splitter that holds the media table and the
 * preview card, and connects its controls. The filter buttons start a listing, a new selection in
 * the table refreshes the preview, and the double-click and the card's buttons act on the selected
 * row. Upload and full backup are passed on to the transfers object. Records live in the window
 * while the rows live here, so sign-out clears both together and makes a listing under way
 * outdated.
 */
#include "app/gallery/gallery_page.h"

#include "app/gallery/media_transfers.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_buttons.h"
#include "app/window/window_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vev {

namespace {

// The plain format stays with the label, so it also covers texts set later, such as the details
// and the preview message of a selected item. The label has no parent until a layout takes it in.
QLabel* make_label(const QString& name, const QString& text, const QString& style)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // Names and paths are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// The preview card's buttons keep the application font.
QPushButton* make_card_button(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

GalleryPage::GalleryPage(RozEdereZerodo& window) : QWidget(nullptr), window_(window)
{
    setObjectName(QStringLiteral("page_gallery"));
    // Receives the page while it is still being built: the table and label pointers are null at
    // this point, so they can be used only once this constructor has finished.
    transfers = new MediaTransfers(window_, *this);
    const QString& family = window_.font_family;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);

    auto* ctrl_card = new QFrame();
    ctrl_card->setObjectName(QStringLiteral("SectionCard"));
    auto* cl = new QHBoxLayout(ctrl_card);
    cl->setContentsMargins(12, 8, 12, 8);
    cl->setSpacing(8);

    const QFont toolbar_font = reg_font(family, 9);
    auto* btn_all_media = make_button(QStringLiteral("btn_all_media"), QStringLiteral("Tüm Medyaları Listele"), toolbar_font);
    // The three filter words go unchanged through _on_load_media_gallery to the engine's
    // list_media_items, so they have to stay the words the engine expects.
    connect(btn_all_media, &QPushButton::clicked, this, [this] { _on_load_media_gallery(QStringLiteral("all")); });
    auto* btn_only_photos = make_button(QStringLiteral("btn_only_photos"), QStringLiteral("Yalnızca Fotoğraflar"), toolbar_font);
    connect(btn_only_photos, &QPushButton::clicked, this, [this] { _on_load_media_gallery(QStringLiteral("photo")); });
    auto* btn_only_videos = make_button(QStringLiteral("btn_only_videos"), QStringLiteral("Yalnızca Videolar"), toolbar_font);
    connect(btn_only_videos, &QPushButton::clicked, this, [this] { _on_load_media_gallery(QStringLiteral("video")); });
    auto* btn_upload_media =
        make_button(QStringLiteral("btn_upload_media"), QStringLiteral("Bilgisayardan Medya Yükle"), toolbar_font);
    connect(btn_upload_media, &QPushButton::clicked, this, [this] { _on_upload_media_files_dialog(); });
    auto* btn_backup_all_media =
        make_button(QStringLiteral("btn_backup_all_media"), QStringLiteral("Tümünü Bilgisayara Yedekle"), toolbar_font);
    connect(btn_backup_all_media, &QPushButton::clicked, this, [this] { _on_backup_all_cloud_media_to_pc(); });
    for (QPushButton* button : {btn_all_media, btn_only_photos, btn_only_videos, btn_upload_media, btn_backup_all_media})
        cl->addWidget(button);
    layout->addWidget(ctrl_card);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("gallery_splitter"));

    // fill_media_table writes its cells by column number, from 0 for the name to 4 for the path. A
    // column added or moved here has to be changed there too.
    tbl_media = new QTableWidget(0, 5);
    tbl_media->setObjectName(QStringLiteral("tbl_media"));
    tbl_media->verticalHeader()->setVisible(false);
    tbl_media->setHorizontalHeaderLabels({QStringLiteral("Medya Adı"), QStringLiteral("Tür"),
                                          QStringLiteral("Boyut / Çözünürlük"), QStringLiteral("Tarih"),
                                          QStringLiteral("OneDrive Konumu")});
    QHeaderView* columns = tbl_media->horizontalHeader();
    // The name and the location, columns 0 and 4, share the width that is left after columns 1 to
    // 3 have fitted themselves to their contents.
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        columns->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(4, QHeaderView::Stretch);
    tbl_media->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_media->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_media->setFont(reg_font(family, 9));
    // Also fires when fill_media_table clears the selection. selected_media_row then gives -1, and
    // the handler leaves the preview as it is.
    connect(tbl_media, &QTableWidget::itemSelectionChanged, this, [this] { _on_media_selection_changed(); });
    connect(tbl_media, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem*) { _on_open_selected_media(); });
    tbl_media->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbl_media, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _on_media_context_menu(pos); });
    splitter->addWidget(tbl_media);

    auto* prev_card = new QFrame();
    prev_card->setObjectName(QStringLiteral("SectionCard"));
    // Keeps room for the picture label: its minimum of 310 plus the side margins of 14 each makes
    // 338, just within 340.
    prev_card->setMinimumWidth(340);
    auto* pl = new QVBoxLayout(prev_card);
    pl->setContentsMargins(14, 12, 14, 12);
    pl->setSpacing(10);

    auto* lbl_prev_hdr = make_label(QStringLiteral("lbl_prev_hdr"), QStringLiteral("Canlı Medya Önizleme & Bilgi"),
                                    QStringLiteral("color: #A78BFA;"));
    lbl_prev_hdr->setFont(reg_font(family, 10));
    pl->addWidget(lbl_prev_hdr);

    lbl_media_preview_img = make_label(
        QStringLiteral("lbl_media_preview_img"), QStringLiteral("Listeden bir fotoğraf veya video seçin"),
        QStringLiteral("background-color: #1E1E1E; border: 1px solid #383838; border-radius: 8px; color: #B3B3B3;"));
    lbl_media_preview_img->setAlignment(Qt::AlignCenter);
    lbl_media_preview_img->setMinimumSize(310, 240);
    // The stretch gives the spare height of the card to the picture, so the details and buttons
    // below keep their natural height.
    pl->addWidget(lbl_media_preview_img, 1);

    // The dashes stand until the first selection replaces them with the item's own details.
    lbl_media_meta = make_label(QStringLiteral("lbl_media_meta"),
                                QStringLiteral("Ad: —\nBoyut: —\nÇözünürlük: —\nKonum: —"), QStringLiteral("color: #EAEAEA;"));
    lbl_media_meta->setWordWrap(true);
    lbl_media_meta->setFont(reg_font(family, 9));
    pl->addWidget(lbl_media_meta);

    auto* btn_p_open = make_card_button(QStringLiteral("btn_p_open"), QStringLiteral("Tam Boyut Aç / Videoyu Oynat"));
    connect(btn_p_open, &QPushButton::clicked, this, [this] { _on_open_selected_media(); });
    auto* btn_p_dl = make_card_button(QStringLiteral("btn_p_dl"), QStringLiteral("← Seçili Medyayı Bilgisayara İndir"));
    connect(btn_p_dl, &QPushButton::clicked, this, [this] { _on_download_selected_media(); });
    pl->addWidget(btn_p_open);
    pl->addWidget(btn_p_dl);

    splitter->addWidget(prev_card);
    // Starting shares, not fixed widths: the splitter spreads its real width in this proportion.
    // At 1320 pixels, leaving the handle aside, 720 and 380 become 864 and 456.
    splitter->setSizes({720, 380});
    layout->addWidget(splitter, 1);

    // Sign-out empties the list and the table; the preview card keeps what it shows.
    connect(&window_, &RozEdereZerodo::account_signed_out, this, [this] { clear_media_list(); });
}

void GalleryPage::clear_media_list()
{
    // A listing still on its way belongs to the account that just left: it is not shown.
    ++listing_serial_;
    // Records go before rows: if removing the rows changes the selection, selected_media_row
    // already compares with an empty list and gives -1, so no old record is read.
    window_._media_items.clear();
    tbl_media->setRowCount(0);
}

// Neither this nor the backup passes a row or an item on, so both can be started with nothing
// selected in the table.
void GalleryPage::_on_upload_media_files_dialog() { transfers->_on_upload_media_files_dialog(); }
void GalleryPage::_on_backup_all_cloud_media_to_pc() { transfers->_on_backup_all_cloud_media_to_pc(); }

}  // namespace vev
