/*
 * Turns one CloudItem, or the counters of a backup run, into the Turkish texts and the colour the
 * gallery shows. The functions keep no state and depend on their arguments alone; meta_text builds
 * its resolution line through resolution_text.
 */
#include "app/gallery/media_texts.h"

#include "cloud_engine/core/number_format.h"

#include <QDir>

namespace vev::gallery {

namespace {

QString number(qint64 value) { return format_integer_q(value); }
QString count(std::size_t value) { return format_unsigned_q(value); }

}  // namespace

QString name_cell(const CloudItem& item)
{
    return (item.category == PHOTO_CATEGORY ? QStringLiteral("◈ ") : QStringLiteral("▸ ")) + item.name;
}

QColor kind_colour(const CloudItem& item)
{
    // Tests the same category as name_cell, so marker and colour agree; change both together.
    return QColor(item.category == PHOTO_CATEGORY ? QStringLiteral("#A78BFA") : QStringLiteral("#FBBF24"));
}

QString size_cell(const CloudItem& item)
{
    if (item.width == 0)
        return item.size_human();
    return number(item.width) + QLatin1Char('x') + number(item.height) + QStringLiteral(" • ") + item.size_human();
}

QString resolution_text(const CloudItem& item)
{
    QString text = item.width != 0 ? number(item.width) + QStringLiteral(" x ") + number(item.height) +
                                         QStringLiteral(" piksel")
                                   : QStringLiteral("Standart");
    // The division drops the remainder: 12900 ms reads 12 sn, and 500 ms reads 0 sn.
    if (item.duration_ms > 0)
        text += QStringLiteral("  |  Süre: ") + number(item.duration_ms / 1000) + QStringLiteral(" sn");
    return text;
}

QString meta_text(const CloudItem& item)
{
    return QStringLiteral("Ad: ") + item.name + QStringLiteral("\nTür: ") + item.category + QStringLiteral(" (") +
           item.size_human() + QStringLiteral(")\nÇözünürlük: ") + resolution_text(item) +
           QStringLiteral("\nBulut Konumu: ") + item.path;
}

QString preview_fallback_text(const CloudItem& item)
{
    return QLatin1Char('[') + item.category + QStringLiteral("]\n") + item.name +
           QStringLiteral("\n(Tam görüntülemek için çift tıklayın)");
}

int backup_percent(std::size_t idx, std::size_t total)
{
    // Item 1 of 3 gives 33 and item 3 of 4 gives 75; since idx stays below total, 100 is not
    // reached here. The caller must pass a total above 0, as 0/0 has no valid int value.
    return static_cast<int>(static_cast<double>(idx) / static_cast<double>(total) * 100.0);
}

QString backup_progress_text(std::size_t idx, std::size_t total, const QString& name)
{
    // idx counts from 0 but the reader from 1, so the first of 8 shows as 1/8.
    return QStringLiteral("Medya yedekleniyor (") + count(idx + 1) + QLatin1Char('/') + count(total) +
           QStringLiteral("): ") + name;
}

QString backup_summary(std::size_t ok_cnt, std::size_t count_of_items, const QString& dest_dir)
{
    return QStringLiteral("Toplam ") + count(ok_cnt) + QLatin1Char('/') + count(count_of_items) +
           QStringLiteral(" fotoğraf ve video '") + QDir::toNativeSeparators(dest_dir) +
           QStringLiteral("' klasörüne yedeklendi.");
}

}  // namespace vev::gallery
