/*
 * Shows one OneDrive folder as a table and lets the user move through it. A navigation, a refresh
 * or the relisting after an item change all pass through start_listing, which sets the window's
 * folder, takes a new serial number and asks the engine in the background. listing_done drops
 * outdated answers and hands the latest one to _populate_remote_table, which replaces the window's
 * records and the rows together. Row r has to stand for record r, since the menu and the
 * double-click turn the current row into a record by its number, then navigate or pass that record
 * on to the page and its item actions.
 */
#include "app/explorer/remote_pane.h"

#include "app/explorer/explorer_page.h"
#include "app/explorer/explorer_rows_p.h"
#include "app/explorer/remote_item_actions.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/onedrive_engine.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

namespace vev {

namespace {

// A marker, not a folder: the constructor compares each quick target with it to choose the click
// handler, and it is not passed on to _navigate_remote.
const char* const kMediaTab = "__MEDIA_TAB__";

// The text stays raw, with line breaks between the five fields and nothing escaped, because
// eventFilter converts the whole tip when it is shown. Escaping here as well would make the
// escapes visible.
QString row_tool_tip(const CloudItem& it, const QString& size)
{
    return QStringLiteral("Ad: ") + it.name + QStringLiteral("\nKonum: ") + it.path + QStringLiteral("\nTür: ") +
           it.category + QStringLiteral("\nBoyut: ") + size + QStringLiteral("\nTarih: ") + it.modified_str;
}

// What identifies an item across listings: its id, which a rename keeps; the path when there is none.
QString item_key(const CloudItem& it) { return it.id.isEmpty() ? QStringLiteral("path:") + it.path : it.id; }

}  // namespace

// Only stores the page and reads nothing from it: `item_actions` is looked up when an action runs,
// so this card can be built before the page has set it. The widgets are created without a parent
// and get one when the layouts of this card take them in, which also settles who deletes them.
RemotePane::RemotePane(RozEdereZerodo& window, ExplorerPage& page) : QFrame(nullptr), window_(window), page_(page)
{
    setObjectName(QStringLiteral("SectionCard"));
    const QString& family = window_.font_family;
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(10, 10, 10, 10);
    card->setSpacing(6);

    auto* header = new QLabel(QStringLiteral("Microsoft OneDrive (Zozod Dosyalarım, Fotoğraf & Videolarım)"));
    header->setObjectName(QStringLiteral("lbl_remote_header"));
    header->setTextFormat(Qt::PlainText);
    header->setFont(reg_font(family, 10));
    header->setStyleSheet(QStringLiteral("color: #6CB4FF;"));
    // Wraps rather than holding the card wider than half the splitter, which would pin the handle.
    header->setWordWrap(true);
    card->addWidget(header);

    auto* nav = new QHBoxLayout();
    nav->setSpacing(5);
    auto* btn_up = make_button(QStringLiteral("btn_remote_up"), QStringLiteral("↑ Üst"), reg_font(family, 9));
    connect(btn_up, &QPushButton::clicked, this, [this] { _on_remote_up(); });
    inp_remote_path = new QLineEdit(QStringLiteral("/"));
    inp_remote_path->setObjectName(QStringLiteral("inp_remote_path"));
    inp_remote_path->setFont(reg_font(family, 9));
    // The text goes on as typed. start_listing brings it to normal form and writes that form back
    // into the field.
    connect(inp_remote_path, &QLineEdit::returnPressed, this, [this] { _navigate_remote(inp_remote_path->text()); });
    auto* btn_refresh = make_button(QStringLiteral("btn_remote_refresh"), QStringLiteral("↻ Yenile"), reg_font(family, 9));
    // Lists the window's folder, not the field's text, so a path typed but not confirmed with
    // Enter is replaced by the folder in use.
    connect(btn_refresh, &QPushButton::clicked, this, [this] { _navigate_remote(window_.current_remote_dir); });
    auto* btn_new = make_button(QStringLiteral("btn_remote_new_folder"), QStringLiteral("Yeni Klasör"), reg_font(family, 9));
    connect(btn_new, &QPushButton::clicked, this, [this] { _on_create_remote_folder(); });
    nav->addWidget(btn_up);
    nav->addWidget(inp_remote_path, 1);
    nav->addWidget(btn_refresh);
    nav->addWidget(btn_new);
    card->addLayout(nav);

    auto* quick = new QHBoxLayout();
    quick->setSpacing(5);
    // In button text a single & marks a shortcut letter, so it is doubled in the last entry to
    // appear as one character.
    const std::pair<QString, QString> targets[] = {
        {QStringLiteral("Ana Dizin (/)"), QStringLiteral("/")},
        {QStringLiteral("Vev Yedekler"), QStringLiteral("/Vev_Yedekler")},
        {QStringLiteral("Fotoğraf && Video Sekmesi"), QLatin1String(kMediaTab)},
    };
    // Numbers the object names: the three buttons end in 0, 1 and 2 in the order of the list
    // above, so reordering the targets also moves the names.
    int index = 0;
    for (const auto& [text, target] : targets) {
        auto* button = explorer::make_quick_button(QStringLiteral("btn_remote_quick_") + format_integer_q(index++), text,
                                   reg_font(family, 8));
        // The marker switches the window to navigation row 1, the gallery. A real folder is
        // captured as a copy, because `targets` is gone once the constructor returns, long before
        // a click.
        if (target == QLatin1String(kMediaTab))
            connect(button, &QPushButton::clicked, this, [this] { window_.nav_list->setCurrentRow(1); });
        else
            connect(button, &QPushButton::clicked, this, [this, target = target] { _navigate_remote(target); });
        quick->addWidget(button);
    }
    card->addLayout(quick);

    tbl_remote = new QTableWidget(0, 4);
    tbl_remote->setObjectName(QStringLiteral("tbl_remote"));
    tbl_remote->setHorizontalHeaderLabels(
        {QStringLiteral("Öğe Adı"), QStringLiteral("Tür"), QStringLiteral("Boyut"), QStringLiteral("Tarih")});
    tbl_remote->verticalHeader()->setVisible(false);
    QHeaderView* columns = tbl_remote->horizontalHeader();
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        columns->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    tbl_remote->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_remote->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_remote->setFont(reg_font(family, 9));
    // With this policy the table emits a signal instead of handling the menu itself. For an item
    // view the position is in viewport coordinates, which is what itemAt and the mapping in
    // _on_remote_context_menu expect.
    tbl_remote->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbl_remote, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _on_remote_context_menu(pos); });
    connect(tbl_remote, &QTableWidget::itemDoubleClicked, this, [this] { _on_remote_double_clicked(); });
    // The filter sits on the viewport, not on the table, since the tool tip events for the cells
    // are delivered there.
    tbl_remote->viewport()->installEventFilter(this);
    card->addWidget(tbl_remote, 1);
}

// An empty outcome marks a plain navigation: the status line then shows the reading text and,
// after a good answer, the item count.
void RemotePane::_navigate_remote(const QString& remote_path) { start_listing(remote_path, QString()); }

void RemotePane::relist_after_action(const QString& remote_path, const QString& outcome)
{
    start_listing(remote_path, outcome);
}

// Both kinds of listing meet here. The folder and the path field change at once, before it is
// known whether the listing succeeds, while the old rows stay until an answer replaces them or the
// sign-in check empties the table.
void RemotePane::start_listing(const QString& remote_path, const QString& outcome)
{
    // The refresh button passes `current_remote_dir` itself by reference, so `remote_path` can
    // change with the assignment below. From here on only this separate string is used.
    const QString target = explorer::normal_remote_path(remote_path);
    window_.current_remote_dir = target;
    inp_remote_path->setText(target);
    // Raised before the sign-in check, so a listing still under way is outdated even when this
    // navigation ends there without a request.
    const quint64 serial = ++listing_serial_;
    const bool failed_outcome = explorer::is_failure_line(outcome);
    OneDriveEngine* engine = window_.engine.get();
    // Without a sign-in no request is made and the table is emptied. A failed action's line takes
    // the place of the hint, so the user still learns that the action failed; a success line gives
    // way to the hint.
    if (!engine->is_authenticated()) {
        tbl_remote->setRowCount(0);
        window_.lbl_status->setText(
            failed_outcome ? outcome
                           : QStringLiteral("ℹ OneDrive oturumu açılmamış. '5. OneDrive Hesap & Kota' sekmesinden "
                                            "hesabınızı bağlayın."));
        return;
    }
    // An action's outcome doubles as the busy text, so it is not replaced by the reading message
    // while the folder is listed again.
    const QString running = outcome.isEmpty() ? QStringLiteral("OneDrive '") + target + QStringLiteral("' klasörü okunuyor...")
                                              : outcome;
    // The first function does the work with the engine and the path alone; widgets and records are
    // touched only in the second. The engine pointer does not own anything, so the engine has to
    // live until the work has ended. Serial and outcome are captured by value because they belong
    // to this one listing.
    window_._run_async([engine](const QString& path) { return engine->list_folder(path); },
                       [this, serial, outcome](Result<std::vector<CloudItem>> res) {
                           listing_done(serial, outcome, std::move(res));
                       },
                       running, this, target);
}

// Example: opening one folder takes serial 1 and opening another takes 2. If the first answer
// comes in last, 1 differs from 2 and it returns before touching the records, the rows or the
// status line.
void RemotePane::listing_done(quint64 serial, const QString& outcome, Result<std::vector<CloudItem>> res)
{
    // An answer for a folder that is no longer the latest navigation is not shown.
    if (serial != listing_serial_)
        return;
    // A failed listing changes only the status line; the rows and records of the last good answer
    // stay and still match each other. A failed action's line takes precedence over the listing's
    // own error.
    if (!res.ok()) {
        window_.lbl_status->setText(explorer::is_failure_line(outcome) ? outcome : QStringLiteral("⚠ ") + res.error());
        return;
    }
    // Has to run before the outcome is written, because filling the table ends with the item count
    // in the status line, and that would cover the outcome.
    _populate_remote_table(std::move(res).value());
    if (!outcome.isEmpty())
        window_.lbl_status->setText(outcome);
}

// Replaces records and rows and finds the picked item again by its key. Example: with items a, b
// and c and c current, `before` is 2; if the new listing holds only b and c, c is found at row 1
// and `again` becomes 1. If c is gone, `again` stays -1.
void RemotePane::_populate_remote_table(std::vector<CloudItem> items)
{
    // The highlight follows the item the user picked, never a row number that now shows another one.
    const int before = explorer::accepted_current_row(*tbl_remote, qsizetype(window_._remote_items.size()));
    // The key is taken as a copy before the next line replaces the records, because `before` is a
    // position in the old list and means nothing in the new one.
    const QString picked = before >= 0 ? item_key(window_._remote_items[std::size_t(before)]) : QString();
    window_._remote_items = std::move(items);
    const std::vector<CloudItem>& shown = window_._remote_items;
    int again = -1;
    {
        const explorer::TableFill fill(*tbl_remote);
        tbl_remote->setRowCount(int(shown.size()));
        for (int r = 0; r < int(shown.size()); ++r) {
            const CloudItem& it = shown[std::size_t(r)];
            // The size text is made once per row: the cell and the tool tip both show it.
            const QString size = it.size_human();
            explorer::set_entry_row(*tbl_remote, r, it.is_folder, it.name, it.category, size, it.modified_str,
                                    row_tool_tip(it, size));
            // The first match wins if a key occurs twice. An item without an id is matched by its
            // path, so it is not found again after a rename or a move.
            if (again < 0 && !picked.isEmpty() && item_key(it) == picked)
                again = r;
        }
        tbl_remote->resizeColumnsToContents();
        tbl_remote->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        explorer::select_only(*tbl_remote, again);
    }
    // When this is reached through listing_done, `current_remote_dir` is still the folder that was
    // asked for, since a later navigation would have raised the serial and the answer would have
    // been dropped.
    window_.lbl_status->setText(QStringLiteral("✓ OneDrive '") + window_.current_remote_dir +
                                QStringLiteral("' klasöründe ") + format_integer_q(qint64(shown.size())) +
                                QStringLiteral(" öğe listelendi."));
}

// The folder and the path field are left alone, so a refresh after the next sign-in lists the same
// folder.
void RemotePane::clear_after_sign_out()
{
    // A listing under way now holds an older number, so listing_done drops its answer and the
    // emptied table is not filled again.
    ++listing_serial_;
    window_._remote_items.clear();
    tbl_remote->setRowCount(0);
    explorer::select_only(*tbl_remote, -1);
}

void RemotePane::_on_remote_up()
{
    // The root has no parent, so nothing is listed again. The check relies on `current_remote_dir`
    // holding the normal form that start_listing stores.
    if (window_.current_remote_dir == QStringLiteral("/"))
        return;
    _navigate_remote(explorer::remote_parent_path(window_.current_remote_dir));
}

void RemotePane::_on_remote_context_menu(const QPoint& pos)
{
    // Makes the row under the pointer current first, because the lookup below reads the current
    // row and not the position. On an empty spot the earlier current row stays and the menu is for
    // that one.
    if (QTableWidgetItem* cell = tbl_remote->itemAt(pos))
        tbl_remote->selectRow(cell->row());
    const int row = explorer::accepted_current_row(*tbl_remote, qsizetype(window_._remote_items.size()));
    if (row < 0)
        return;
    // The entries act on this copy, even when the table is refilled while the menu is open.
    const CloudItem it = window_._remote_items.at(std::size_t(row));
    const QString name = explorer::menu_text(it.name);
    RemoteItemActions* actions = page_.item_actions;

    // The menu lives on the stack and owns its actions, so both are gone when this method returns.
    // That works because exec below does not return before the menu is closed.
    QMenu menu(&window_);
    menu.setObjectName(QStringLiteral("menu_remote"));
    menu.setFont(reg_font(window_.font_family, 9));
    auto add = [&menu](const char* object_name, const QString& text) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QLatin1String(object_name));
        return action;
    };
    // A folder is entered by its path through _navigate_remote; a file goes to the item actions to
    // be opened.
    if (it.is_folder) {
        QAction* act_enter = add("act_enter", QStringLiteral("▸ '") + name + QStringLiteral("' Klasörünü Aç"));
        connect(act_enter, &QAction::triggered, this, [this, it] { _navigate_remote(it.path); });
    } else {
        QAction* act_open = add("act_open", QStringLiteral("▸ '") + name + QStringLiteral("' Dosyasını Görüntüle / Oynat"));
        connect(act_open, &QAction::triggered, this, [actions, it] { actions->_open_cloud_item(it); });
    }
    QAction* act_dl = add("act_dl", QStringLiteral("← Bilgisayara İndir (") +
                                        explorer::menu_text(explorer::last_path_component(window_.current_local_dir)) +
                                        QLatin1Char(')'));
    // Reads the current row when chosen, like the action bar's download button.
    connect(act_dl, &QAction::triggered, this, [this] { page_._on_download_selected_remote(); });
    QAction* act_dl_custom = add("act_dl_custom", QStringLiteral("↓ Farklı Bir Klasöre İndir / Yedekle..."));
    connect(act_dl_custom, &QAction::triggered, this, [this, it] { page_._download_remote_to_custom_dir(it); });
    menu.addSeparator();
    QAction* act_share = add("act_share", QStringLiteral("✦ Paylaşım Bağlantısı (Link) Oluştur ve Kopyala"));
    connect(act_share, &QAction::triggered, this, [actions, it] { actions->_on_share_remote_item(it); });
    QAction* act_ren = add("act_ren", QStringLiteral("⚙ Yeniden Adlandır"));
    connect(act_ren, &QAction::triggered, this, [actions, it] { actions->_on_rename_remote_item(it); });
    QAction* act_del = add("act_del", QStringLiteral("⊖ Sil (OneDrive Geri Dönüşüm Kutusuna Gönder)"));
    connect(act_del, &QAction::triggered, this, [actions, it] { actions->_on_delete_remote_item(it); });
    menu.addSeparator();
    QAction* act_cp = add("act_cp", QStringLiteral("◈ Zozod Yolunu Kopyala"));
    connect(act_cp, &QAction::triggered, this, [it] { QApplication::clipboard()->setText(it.path); });

    // exec runs its own event loop, so a listing may arrive and replace the rows and records
    // before it returns. The row number and cell pointers from above must not be used after this
    // point.
    menu.exec(tbl_remote->viewport()->mapToGlobal(pos));
}

// Goes by the accepted current row, the same rule as the menu, and not by the item the signal
// carries.
void RemotePane::_on_remote_double_clicked()
{
    const int row = explorer::accepted_current_row(*tbl_remote, qsizetype(window_._remote_items.size()));
    if (row < 0)
        return;
    // A copy, so that the path and record passed on below do not refer into `_remote_items`, which
    // the next listing replaces.
    const CloudItem it = window_._remote_items.at(std::size_t(row));
    if (it.is_folder)
        _navigate_remote(it.path);
    else
        page_.item_actions->_open_cloud_item(it);
}

void RemotePane::_on_create_remote_folder() { page_.item_actions->_on_create_remote_folder(); }

// Takes over tool tips because Qt would guess the format itself and could render a file name
// containing something like <b> as markup. Returning true ends the event here, so the table does
// not show its own tip as well.
bool RemotePane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tbl_remote->viewport() && event->type() == QEvent::ToolTip) {
        // The cast holds because the event type was checked above. The position is relative to the
        // viewport, the watched widget, and fits itemAt directly.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTableWidgetItem* item = tbl_remote->itemAt(help->pos());
        // The conversion escapes the text, and WhiteSpacePre keeps its line breaks. Passing the
        // cell's rectangle makes the tip disappear once the pointer leaves that cell.
        if (item && !item->toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(item->toolTip(), Qt::WhiteSpacePre),
                               tbl_remote->viewport(), tbl_remote->visualItemRect(item));
        else
            QToolTip::hideText();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace vev
