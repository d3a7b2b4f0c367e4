#pragma once
// Pieces every card of the multi-cloud page is made of.

#include <QAbstractItemView>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace vev::multicloud {

// A card of the page and its column; the window style sheet paints frames of this name.
inline QVBoxLayout* section_card(QFrame*& card)
{
    card = new QFrame();
    card->setObjectName(QStringLiteral("SectionCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    return column;
}

// Texts here come from names and paths: shown as written, never as markup.
inline QLabel* styled_label(const QString& name, const QString& text, const QFont& font, const QString& style)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(style);
    return label;
}

// One header and its resize mode; Interactive is the header's own default.
struct TableColumn {
    QString header;
    QHeaderView::ResizeMode mode = QHeaderView::Interactive;
};

// Whole rows selected, nothing editable, no row numbers.
inline QTableWidget* make_table(const QString& name, const std::vector<TableColumn>& columns, const QFont& font)
{
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()));
    table->setObjectName(name);
    QStringList headers;
    for (const TableColumn& c : columns)
        headers << c.header;
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFont(font);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (columns[static_cast<std::size_t>(i)].mode != QHeaderView::Interactive)
            table->horizontalHeader()->setSectionResizeMode(i, columns[static_cast<std::size_t>(i)].mode);
    return table;
}

// The current row when it is inside the list behind the table and visibly selected; else -1.
inline int selected_row(const QTableWidget& table, std::size_t entry_count)
{
    const int row = table.currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= entry_count)
        return -1;
    const QItemSelectionModel* selection = table.selectionModel();
    return selection && selection->isRowSelected(row, QModelIndex()) ? row : -1;
}

// "✓ " or "⚠ " before an engine message.
inline QString outcome_text(bool ok, const QString& message)
{
    return (ok ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + message;
}

}  // namespace vev::multicloud
