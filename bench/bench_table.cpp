// Filling 10 000 rows: the explorer's own fill of its OneDrive table against a bare QTableWidget
// given the same texts, colours and tool tips and sized the same way, run in turn so both see the same
// machine state. Prints the medians.
//   bench_table ROWS RUNS
#include "app/explorer/explorer_page.h"
#include "app/explorer/remote_pane.h"
#include "app/window/roz_edere_zerodo.h"
#include "bench/bench_common.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

using vev::bench::decimal;

std::vector<vev::CloudItem> listing_of(int rows)
{
    static const char* const categories[] = {"Dosya", "Fotoğraf", "Belge", "Video", "Müzik"};
    std::vector<vev::CloudItem> items;
    items.reserve(std::size_t(rows));
    for (int i = 0; i < rows; ++i) {
        vev::CloudItem it;
        it.id = QStringLiteral("ID") + QString::number(i);
        it.is_folder = i % 50 == 0;
        it.name = (it.is_folder ? QStringLiteral("Klasör ") : QStringLiteral("dosya_")) + QString::number(i);
        it.path = QStringLiteral("/kıyas/") + it.name;
        it.category = it.is_folder ? QStringLiteral("Klasör") : QString::fromUtf8(categories[i % 5]);
        it.size = qint64(i) * 1537;
        it.modified_str = QStringLiteral("2024-01-02 03:04");
        items.push_back(std::move(it));
    }
    return items;
}

// The colours the explorer gives the kind cell, looked up the plain way.
QColor bare_kind_colour(const QString& category)
{
    if (category == QStringLiteral("Klasör"))
        return QColor(0x34, 0xD3, 0x99);
    if (category == QStringLiteral("Fotoğraf"))
        return QColor(0xA7, 0x8B, 0xFA);
    if (category == QStringLiteral("Video"))
        return QColor(0xFB, 0xBF, 0x24);
    if (category == QStringLiteral("Belge"))
        return QColor(0x6C, 0xB4, 0xFF);
    return QColor(0xEA, 0xEA, 0xEA);
}

QString bare_prefix(const vev::CloudItem& it)
{
    if (it.is_folder)
        return QStringLiteral("▸ ");
    return it.category == QStringLiteral("Fotoğraf") || it.category == QStringLiteral("Video") ? QStringLiteral("◈ ")
                                                                                              : QStringLiteral("• ");
}

// The texts, kind colour and tool tip the explorer shows, handed to a plain table cell by cell, then the
// columns sized as the explorer sizes them.
void bare_fill(QTableWidget& table, const std::vector<vev::CloudItem>& items)
{
    table.setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r) {
        const vev::CloudItem& it = items[std::size_t(r)];
        const QString size = it.size_human();
        const QString tip = QStringLiteral("Ad: ") + it.name + QStringLiteral("\nKonum: ") + it.path +
                            QStringLiteral("\nTür: ") + it.category + QStringLiteral("\nBoyut: ") + size +
                            QStringLiteral("\nTarih: ") + it.modified_str;
        QTableWidgetItem* cells[] = {
            new QTableWidgetItem(bare_prefix(it) + it.name),
            new QTableWidgetItem(it.category),
            new QTableWidgetItem(size),
            new QTableWidgetItem(it.modified_str),
        };
        cells[1]->setForeground(bare_kind_colour(it.category));
        for (int c = 0; c < 4; ++c) {
            cells[c]->setToolTip(tip);
            table.setItem(r, c, cells[c]);
        }
    }
    table.resizeColumnsToContents();
    table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Texts only, unsized: where the time of the colours, tool tips and sizing shows.
void texts_only_fill(QTableWidget& table, const std::vector<vev::CloudItem>& items)
{
    table.setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r) {
        const vev::CloudItem& it = items[std::size_t(r)];
        table.setItem(r, 0, new QTableWidgetItem(bare_prefix(it) + it.name));
        table.setItem(r, 1, new QTableWidgetItem(it.category));
        table.setItem(r, 2, new QTableWidgetItem(it.size_human()));
        table.setItem(r, 3, new QTableWidgetItem(it.modified_str));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::vector<vev::CloudItem> items = listing_of(rows);

    vev::RozEdereZerodo window;
    vev::RemotePane* pane = window.explorer_page ? window.explorer_page->remote_pane : nullptr;
    if (!pane || !pane->tbl_remote) {
        std::cerr << "bench_table: the explorer's OneDrive table is missing\n";
        return 1;
    }
    const QStringList headers{QStringLiteral("Ad"), QStringLiteral("Tür"), QStringLiteral("Boyut"),
                              QStringLiteral("Değiştirilme")};
    QTableWidget bare(0, 4);
    bare.setHorizontalHeaderLabels(headers);
    // Where the time goes: the same texts alone, without colours, tool tips or column sizing.
    QTableWidget texts(0, 4);
    texts.setHorizontalHeaderLabels(headers);
    std::vector<double> ours, reference, reference_texts;
    for (int i = 0; i < runs; ++i) {
        pane->tbl_remote->setRowCount(0);
        bare.setRowCount(0);
        texts.setRowCount(0);
        QCoreApplication::processEvents();
        std::vector<vev::CloudItem> copy = items;
        double start = vev::bench::now_seconds();
        pane->_populate_remote_table(std::move(copy));
        ours.push_back(vev::bench::now_seconds() - start);
        QCoreApplication::processEvents();

        start = vev::bench::now_seconds();
        bare_fill(bare, items);
        reference.push_back(vev::bench::now_seconds() - start);
        QCoreApplication::processEvents();

        start = vev::bench::now_seconds();
        texts_only_fill(texts, items);
        reference_texts.push_back(vev::bench::now_seconds() - start);
        QCoreApplication::processEvents();
    }
    if (pane->tbl_remote->rowCount() != rows || bare.rowCount() != rows) {
        std::cerr << "bench_table: a table was not filled\n";
        return 1;
    }
    std::cout << "ours_seconds=" << decimal(vev::bench::median(ours), 6)
              << "\nbare_seconds=" << decimal(vev::bench::median(reference), 6)
              << "\nbare_texts_seconds=" << decimal(vev::bench::median(reference_texts), 6) << "\n";
    return 0;
}
