#pragma once

// Row form, path rules and small widget helpers shared by the explorer's two panes.

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTableWidget>

#include "app/window/plain_text_widgets.h"
#include "app/window/window_buttons.h"

namespace vev::explorer {

// Kind-cell colour by category; anything not listed is the table's own text colour. Made once: a
// table fill asks for one per row.
inline QColor type_color(const QString& category)
{
    static const QColor folder(0x34, 0xD3, 0x99), photo(0xA7, 0x8B, 0xFA), video(0xFB, 0xBF, 0x24),
        document(0x6C, 0xB4, 0xFF), other(0xEA, 0xEA, 0xEA);
    if (category == QStringLiteral("Klasör"))
        return folder;
    if (category == QStringLiteral("Fotoğraf"))
        return photo;
    if (category == QStringLiteral("Video"))
        return video;
    if (category == QStringLiteral("Belge"))
        return document;
    return other;
}

inline QString name_prefix(bool is_folder, const QString& category)
{
    if (is_folder)
        return QStringLiteral("▸ ");
    if (category == QStringLiteral("Fotoğraf") || category == QStringLiteral("Video"))
        return QStringLiteral("◈ ");
    return QStringLiteral("• ");
}

// Menu texts built from names: a lone '&' would become a mnemonic and vanish.
inline QString menu_text(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

// OneDrive path normal form: every leading and trailing "/" removed, then one "/" in front.
// Nothing inside is touched (doubled slashes, blanks, "." and ".." stay).
inline QString normal_remote_path(const QString& path)
{
    int begin = 0;
    int end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return QLatin1Char('/') + path.mid(begin, end - begin);
}

// The folder above a normal-form path other than "/": the last "/"-piece dropped ("/a//b" gives "/a/",
// which the normal form then makes "/a").
inline QString remote_parent_path(const QString& current)
{
    QString trimmed = current;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const int cut = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString joined = cut < 0 ? QString() : trimmed.left(cut);
    return joined.isEmpty() ? QStringLiteral("/") : joined;
}

// The row the current-row rule accepts: inside the list behind the table and visibly selected.
inline int accepted_current_row(const QTableWidget& table, qsizetype entry_count)
{
    const int row = table.currentRow();
    if (row < 0 || row >= entry_count)
        return -1;
    const QItemSelectionModel* selection = table.selectionModel();
    return selection && selection->isRowSelected(row, QModelIndex()) ? row : -1;
}

// One entry row of a pane's table: prefixed name, coloured kind, size and date; `tip`, when given, on
// every cell.
inline void set_entry_row(QTableWidget& table, int row, bool is_folder, const QString& name, const QString& category,
                          const QString& size, const QString& date, const QString& tip = QString())
{
    QTableWidgetItem* cells[] = {
        new QTableWidgetItem(name_prefix(is_folder, category) + name),
        new QTableWidgetItem(category),
        new QTableWidgetItem(size),
        new QTableWidgetItem(date),
    };
    cells[1]->setForeground(type_color(category));
    for (int c = 0; c < 4; ++c) {
        if (!tip.isEmpty())
            cells[c]->setToolTip(tip);
        table.setItem(row, c, cells[c]);
    }
}

// A quick-access button: a page button with less side padding, so the row does not hold its card wider
// than half the splitter at the smallest window.
inline QPushButton* make_quick_button(const QString& name, const QString& text, const QFont& font)
{
    QPushButton* button = make_button(name, text, font);
    button->setStyleSheet(QStringLiteral("padding: 6px 8px;"));
    return button;
}

// After a refill: only `row` is selected and current, or nothing at all when it is -1.
inline void select_only(QTableWidget& table, int row)
{
    QItemSelectionModel* selection = table.selectionModel();
    if (!selection)
        return;
    // Set directly, not through selectRow: a modifier key held meanwhile must not extend the selection.
    const QModelIndex index = row >= 0 && row < table.rowCount() ? table.model()->index(row, 0) : QModelIndex();
    selection->clearSelection();
    if (index.isValid())
        selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// A table filled in one pass: no repaint and no sorting until the last cell is in.
class TableFill {
public:
    explicit TableFill(QTableWidget& table) : table_(table), sorting_(table.isSortingEnabled())
    {
        table_.setSortingEnabled(false);
        table_.setUpdatesEnabled(false);
    }
    ~TableFill()
    {
        table_.setSortingEnabled(sorting_);
        table_.setUpdatesEnabled(true);
    }
    TableFill(const TableFill&) = delete;
    TableFill& operator=(const TableFill&) = delete;

private:
    QTableWidget& table_;
    bool sorting_;
};

// Boxes whose text is shown as written, never as markup (paths and names may hold "<b>").
inline void show_plain_warning(QWidget* parent, const QString& title, const QString& text)
{
    show_plain_box(parent, QMessageBox::Warning, title, text);
}

inline void show_plain_information(QWidget* parent, const QString& title, const QString& text)
{
    show_plain_box(parent, QMessageBox::Information, title, text);
}

using vev::ask_plain_yes_no;

// The last component of a local path as a path object names it: trailing separators do not count,
// and a root has none ("").
inline QString last_path_component(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QStringLiteral("/"))
        return QString();
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// An outcome line that reports a failure.
inline bool is_failure_line(const QString& line) { return line.startsWith(QStringLiteral("⚠")); }

// "✓ " or "⚠ " and the message's first line: the footer's one-line form of an outcome.
inline QString result_line(bool ok, const QString& message)
{
    const int cut = message.indexOf(QLatin1Char('\n'));
    return (ok ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + (cut < 0 ? message : message.left(cut));
}

}  // namespace vev::explorer
