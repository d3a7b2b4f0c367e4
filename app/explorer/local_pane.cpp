/*
 * Shows one folder of the computer as a table and lets the user move through it, open entries,
 * create folders and start uploads. Changes of folder from the path field, the quick buttons, the
 * up button, the folder dialog and a double click go through `_navigate_local`, which resolves and
 * checks the path, stores it in the window and then lists it. Listing reads the disk into
 * `LocalEntry` values, sorts them, puts their paths into the window's `_local_entries` and fills
 * the rows in the same order. Every later action turns the current row back into a path through
 * that list, so list and table have to be replaced together. Uploads are passed on to the page.
 */
#include "app/explorer/local_pane.h"

#include "app/explorer/explorer_page.h"
#include "app/explorer/explorer_rows_p.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/drive/cloud_item_sort.h"
#include "cloud_engine/drive/file_category.h"
#include "cloud_engine/drive/format_size.h"
#include "cloud_engine/platform/open_path.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace vev {

namespace {

namespace fs = std::filesystem;

// Stands in both the size and the date column when an entry could not be examined or its date
// cannot be shown.
const QString kNoValue = QStringLiteral("—");

// One row while a listing is being built. Only `path` outlives the refresh, in the window's
// `_local_entries`; the other fields end up as table text.
struct LocalEntry {
    QString path;
    QString name;
    bool is_folder = false;
    QString size_text;
    QString date_text;
};

// This and `from_fs` are a pair: both go through Qt's file name encoding, so a path handed to
// `std::filesystem` and back is converted by the same rules each way.
fs::path to_fs(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString from_fs(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

QString strip_trailing_separators(QString path)
{
    // The size test keeps the root: "/home/u//" becomes "/home/u", while "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// "~" expanded, made absolute against the working folder, links resolved as far as the path exists
// (the rest joined lexically); a loop or another failure leaves the lexical absolute form.
QString resolve_local_path(const QString& target)
{
    QString text = target;
    // Only the user's own home is expanded: "~/Docs" loses the tilde but keeps its slash and is
    // appended to the home path, whereas "~name" is treated as an ordinary relative name.
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
        text = QDir::homePath() + text.mid(1);
    const fs::path given = to_fs(text);
    std::error_code ec;
    // Empty text counts as relative too, so it resolves to the working folder.
    const fs::path absolute = given.is_absolute() ? given : to_fs(QDir::currentPath()) / given;
    // The error-code overload keeps a link loop or an unreadable parent from throwing; the
    // fallback below then only tidies the text, for example "/a/b/../c" to "/a/c".
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec || resolved.empty())
        resolved = absolute.lexically_normal();
    return strip_trailing_separators(from_fs(resolved));
}

// Any failure of `stat` counts as "not a folder": a missing path, a broken link or a parent that
// may not be searched.
bool is_folder_following_links(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString two_digits(int value)
{
    // Pads to two places for the date text: 7 gives "07", 12 stays "12".
    const QString text = format_integer_q(value);
    return text.size() < 2 ? QLatin1Char('0') + text : text;
}

// Local time as "%Y-%m-%d %H:%M"; nothing for a time outside the years 1-9999.
std::optional<QString> local_date_text(std::time_t when)
{
    std::tm tm {};
    if (!::localtime_r(&when, &tm))
        return std::nullopt;
    // `tm_year` counts from 1900, so 124 means 2024; `tm_mon` counts from 0, which is why 1 is
    // added to it below.
    const int year = tm.tm_year + 1900;
    if (year < 1 || year > 9999)
        return std::nullopt;
    QString y = format_integer_q(year);
    while (y.size() < 4)
        y.prepend(QLatin1Char('0'));
    return y + QLatin1Char('-') + two_digits(tm.tm_mon + 1) + QLatin1Char('-') + two_digits(tm.tm_mday) +
           QLatin1Char(' ') + two_digits(tm.tm_hour) + QLatin1Char(':') + two_digits(tm.tm_min);
}

QString os_error_text(int err, const QString& path)
{
    return QString::fromLocal8Bit(std::error_code(err, std::system_category()).message().c_str()) +
           QStringLiteral(": '") + path + QLatin1Char('\'');
}

// The folder's entries in the order the file system gives them, dot names left out, each examined once
// (following links). All or nothing: a failure to open or read the folder is the error text.
std::vector<LocalEntry> read_local_folder(const QString& dir, QString& error)
{
    std::vector<LocalEntry> entries;
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    if (!handle) {
        // `errno` is read at once, before another call can overwrite it.
        error = os_error_text(errno, dir);
        return {};
    }
    const int dir_fd = ::dirfd(handle);
    // Avoids a doubled slash at the root: "/" gives "/etc", "/home" gives "/home/u".
    const QString base = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    for (;;) {
        // `readdir` returns null both at the end and on an error, and only `errno` tells them
        // apart. It has to be cleared on every turn, because examining a broken link further down
        // leaves a value behind that would make a normal end look like a failure.
        errno = 0;
        const dirent* ent = ::readdir(handle);
        if (!ent) {
            if (errno != 0) {
                // The text is built before `closedir`, which could change `errno`; the entries
                // read so far are given up.
                error = os_error_text(errno, dir);
                ::closedir(handle);
                return {};
            }
            break;
        }
        // This also leaves out "." and "..", which `readdir` reports like any other name.
        if (ent->d_name[0] == '.')
            continue;
        LocalEntry entry;
        entry.name = QFile::decodeName(ent->d_name);
        entry.path = base + entry.name;
        struct stat st {};
        // Looks the raw name up relative to the open folder, so neither the decoded text nor a
        // renamed parent matters. One call supplies type, size and time. A broken link fails here
        // but is still listed, as a non-folder with dashes.
        const bool examined = ::fstatat(dir_fd, ent->d_name, &st, 0) == 0;
        entry.is_folder = examined && S_ISDIR(st.st_mode);
        const std::optional<QString> date = examined ? local_date_text(st.st_mtime) : std::nullopt;
        // The date decides both columns: an entry with a time outside the accepted years shows
        // dashes for size and date, yet keeps its `is_folder` value.
        if (date) {
            entry.size_text = entry.is_folder ? QStringLiteral("Klasör") : format_size(double(st.st_size));
            entry.date_text = *date;
        } else {
            entry.size_text = kNoValue;
            entry.date_text = kNoValue;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(handle);
    return entries;
}

}  // namespace

// Builds the widgets and their connections only. The table starts with no rows and is filled by
// the first call of `_refresh_local_files` or `_navigate_local`.
LocalPane::LocalPane(RozEdereZerodo& window, ExplorerPage& page) : QFrame(nullptr), window_(window), page_(page)
{
    setObjectName(QStringLiteral("SectionCard"));
    const QString& family = window_.font_family;
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(10, 10, 10, 10);
    card->setSpacing(6);

    auto* header = new QLabel(QStringLiteral("Bilgisayarım (Yerel Disk & Klasörler)"));
    header->setObjectName(QStringLiteral("lbl_local_header"));
    header->setTextFormat(Qt::PlainText);
    header->setFont(reg_font(family, 10));
    header->setStyleSheet(QStringLiteral("color: #34D399;"));
    // Wraps rather than holding the card wider than half the splitter, which would pin the handle.
    header->setWordWrap(true);
    card->addWidget(header);

    auto* nav = new QHBoxLayout();
    nav->setSpacing(5);
    auto* btn_up = make_button(QStringLiteral("btn_local_up"), QStringLiteral("↑ Üst"), reg_font(family, 9));
    connect(btn_up, &QPushButton::clicked, this, [this] { _on_local_up(); });
    inp_local_path = new QLineEdit(window_.current_local_dir);
    inp_local_path->setObjectName(QStringLiteral("inp_local_path"));
    inp_local_path->setFont(reg_font(family, 9));
    // Typed text gets the same resolving and checking as the buttons. If it names no folder, the
    // field keeps what was typed and the folder shown does not change.
    connect(inp_local_path, &QLineEdit::returnPressed, this, [this] { _navigate_local(inp_local_path->text()); });
    auto* btn_browse = make_button(QStringLiteral("btn_browse_local"), QStringLiteral("Klasör Seç"), reg_font(family, 9));
    connect(btn_browse, &QPushButton::clicked, this, [this] { _on_browse_local_dir(); });
    nav->addWidget(btn_up);
    nav->addWidget(inp_local_path, 1);
    nav->addWidget(btn_browse);
    card->addLayout(nav);

    // Targets are fixed once here; whether they exist is found out on the click.
    auto* quick = new QHBoxLayout();
    quick->setSpacing(5);
    const QDir home = QDir::home();
    const std::pair<QString, QString> targets[] = {
        {QStringLiteral("Ev"), QDir::homePath()},
        {QStringLiteral("Resimler"), home.filePath(QStringLiteral("Pictures"))},
        {QStringLiteral("Videolar"), home.filePath(QStringLiteral("Videos"))},
        {QStringLiteral("Belgeler"), home.filePath(QStringLiteral("Documents"))},
        {QStringLiteral("İndirilenler"), home.filePath(QStringLiteral("Downloads"))},
    };
    int index = 0;
    for (const auto& [text, target] : targets) {
        auto* button = explorer::make_quick_button(QStringLiteral("btn_local_quick_") + format_integer_q(index++), text,
                                   reg_font(family, 8));
        // The init-capture copies the path into the handler: `targets` is gone when the
        // constructor returns, and C++17 does not allow a structured binding to be captured by
        // name alone.
        connect(button, &QPushButton::clicked, this, [this, target = target] { _navigate_local(target); });
        quick->addWidget(button);
    }
    card->addLayout(quick);

    tbl_local = new QTableWidget(0, 4);
    tbl_local->setObjectName(QStringLiteral("tbl_local"));
    tbl_local->setHorizontalHeaderLabels({QStringLiteral("Dosya / Klasör Adı"), QStringLiteral("Tür"),
                                          QStringLiteral("Boyut"), QStringLiteral("Değiştirilme")});
    tbl_local->verticalHeader()->setVisible(false);
    tbl_local->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tbl_local->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Turns off editing in place, leaving the double click free for opening the entry.
    tbl_local->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_local->setFont(reg_font(family, 9));
    // Without this policy the table does not emit `customContextMenuRequested`, and the menu
    // connected below would never appear.
    tbl_local->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbl_local, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _on_local_context_menu(pos); });
    connect(tbl_local, &QTableWidget::itemDoubleClicked, this, [this] { _on_local_double_clicked(); });
    card->addWidget(tbl_local, 1);
}

void LocalPane::_navigate_local(const QString& target_dir)
{
    const QString resolved = resolve_local_path(target_dir);
    if (!is_folder_following_links(resolved)) {
        window_.lbl_status->setText(QStringLiteral("⚠ Klasör bulunamadı: ") + resolved);
        return;
    }
    // Set only after the check has passed, and before the refresh, which takes the folder to read
    // from this field.
    window_.current_local_dir = resolved;
    inp_local_path->setText(QDir::toNativeSeparators(resolved));
    _refresh_local_files();
}

void LocalPane::_refresh_local_files()
{
    QString error;
    // Reading comes before any change, so an unreadable folder leaves the rows and
    // `_local_entries` exactly as they were and only sets the status line.
    std::vector<LocalEntry> entries = read_local_folder(window_.current_local_dir, error);
    if (!error.isEmpty()) {
        window_.lbl_status->setText(QStringLiteral("⚠ Yerel klasör okunamadı: ") + error);
        return;
    }
    sort_folders_first(entries);  // equal keys keep the folder's order

    // The highlight follows the entry the user picked, never a row number that now shows another one.
    const int before = explorer::accepted_current_row(*tbl_local, window_._local_entries.size());
    const QString picked = before >= 0 ? window_._local_entries.at(before) : QString();
    QStringList paths;
    paths.reserve(int(entries.size()));
    for (const LocalEntry& e : entries)
        paths.append(e.path);
    window_._local_entries = std::move(paths);

    // A named object, so it lives until the function returns and spans the filling, the column
    // sizing and the selection.
    const explorer::TableFill fill(*tbl_local);
    tbl_local->setRowCount(int(entries.size()));
    for (int r = 0; r < int(entries.size()); ++r) {
        const LocalEntry& e = entries[std::size_t(r)];
        explorer::set_entry_row(*tbl_local, r, e.is_folder, e.name, classify_file_category(e.name, e.is_folder),
                                e.size_text, e.date_text);
    }
    tbl_local->resizeColumnsToContents();
    tbl_local->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // -1 stands for no row, both when nothing was picked before and when the picked entry has
    // gone, as `indexOf` returns -1 too.
    explorer::select_only(*tbl_local, picked.isEmpty() ? -1 : int(window_._local_entries.indexOf(picked)));
}

void LocalPane::_on_local_up()
{
    // The separators go first because the parent of "/home/u/" would be just "/home/u". The parent
    // of "/" is "/" itself, so at the root the comparison below ends the move.
    const QString current = strip_trailing_separators(window_.current_local_dir);
    const QString parent = from_fs(to_fs(current).parent_path());
    if (parent != current)
        _navigate_local(parent);
}

void LocalPane::_on_browse_local_dir()
{
    const QString chosen = QFileDialog::getExistingDirectory(&window_, QStringLiteral("Bilgisayardan Klasör Seçin"),
                                                             window_.current_local_dir);
    if (!chosen.isEmpty())
        _navigate_local(chosen);
}

void LocalPane::_open_local_path(const QString& p)
{
    const MessageResult res = open_path(p);
    if (!res.ok())
        explorer::show_plain_warning(&window_, QStringLiteral("Açma Hatası"), res.error());
}

void LocalPane::_on_local_double_clicked()
{
    const int row = explorer::accepted_current_row(*tbl_local, window_._local_entries.size());
    if (row < 0)
        return;
    const QString p = window_._local_entries.at(row);
    // Asks the disk again at the time of the click, because `_local_entries` holds only paths. A
    // link to a folder is entered like a folder, and the path field then shows where it leads.
    if (is_folder_following_links(p))
        _navigate_local(p);
    else
        _open_local_path(p);
}

void LocalPane::_on_local_context_menu(const QPoint& pos)
{
    // A right click does not have to have moved the current row, so the row under the pointer is
    // selected first; the upload action below works on the current row and not on `p`. Off any
    // item, the menu applies to the row that was already current.
    if (QTableWidgetItem* item = tbl_local->itemAt(pos))
        tbl_local->selectRow(item->row());
    const int row = explorer::accepted_current_row(*tbl_local, window_._local_entries.size());
    if (row < 0)
        return;
    // A copy, captured by the actions below, so they keep their path even if a refresh replaces
    // `_local_entries` meanwhile.
    const QString p = window_._local_entries.at(row);
    const QString name = explorer::menu_text(QFileInfo(p).fileName());

    QMenu menu(&window_);
    menu.setObjectName(QStringLiteral("menu_local"));
    menu.setFont(reg_font(window_.font_family, 9));
    QAction* act_up = menu.addAction(QStringLiteral("→ '") + name + QStringLiteral("' Öğesini OneDrive'a Yükle (") +
                                     explorer::menu_text(window_.current_remote_dir) + QLatin1Char(')'));
    act_up->setObjectName(QStringLiteral("act_up"));
    connect(act_up, &QAction::triggered, this, [this] { page_._on_upload_selected_local(); });
    QAction* act_backup = menu.addAction(QStringLiteral("✦ '") + name +
                                         QStringLiteral("' Öğesini OneDrive '/Vev_Yedekler' Klasörüne Yedekle"));
    act_backup->setObjectName(QStringLiteral("act_backup"));
    // Uses a fixed OneDrive folder as the destination, whatever folder the remote pane shows.
    connect(act_backup, &QAction::triggered, this,
            [this, p] { page_._upload_specific_local_path(p, QStringLiteral("/Vev_Yedekler")); });
    menu.addSeparator();
    QAction* act_open = menu.addAction(QStringLiteral("▸ Bilgisayarda Aç / Görüntüle"));
    act_open->setObjectName(QStringLiteral("act_open"));
    connect(act_open, &QAction::triggered, this, [this, p] { _open_local_path(p); });
    QAction* act_mkdir = menu.addAction(QStringLiteral("⊕ Burada Yeni Yerel Klasör Oluştur"));
    act_mkdir->setObjectName(QStringLiteral("act_mkdir"));
    connect(act_mkdir, &QAction::triggered, this, [this] { _on_create_local_folder(); });
    QAction* act_copy = menu.addAction(QStringLiteral("◈ Dosya Yolunu Kopyala"));
    act_copy->setObjectName(QStringLiteral("act_copy"));
    connect(act_copy, &QAction::triggered, this, [p] { QApplication::clipboard()->setText(QDir::toNativeSeparators(p)); });

    // `exec` returns only when the menu is closed, so the menu and its actions can live on the
    // stack. The position is relative to the table's viewport and must be mapped from there, not
    // from the table with its header.
    menu.exec(tbl_local->viewport()->mapToGlobal(pos));
}

void LocalPane::_on_create_local_folder()
{
    bool accepted = false;
    const QString text = QInputDialog::getText(&window_, QStringLiteral("Yeni Yerel Klasör"),
                                               QStringLiteral("Oluşturulacak klasör adı:"), QLineEdit::Normal,
                                               QString(), &accepted);
    const QString name = text.trimmed();
    // A cancelled dialog and a name made only of spaces both end here without touching the disk.
    if (!accepted || name.isEmpty())
        return;
    const QString base = window_.current_local_dir;
    const QString target = base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
    std::error_code ec;
    // Missing levels in between are created too, so "a/b" makes two folders, and a folder that
    // already exists is not an error.
    fs::create_directories(to_fs(target), ec);
    // An error is reported only if there is no folder at the target afterwards; if there is one,
    // the listing is simply refreshed.
    if (ec && !is_folder_following_links(target)) {
        window_.lbl_status->setText(QStringLiteral("⚠ Hata: ") + os_error_text(ec.value(), target));
        return;
    }
    _refresh_local_files();
}

}  // namespace vev
