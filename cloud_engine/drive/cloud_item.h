#pragma once

#include <QString>
#include <QtGlobal>

namespace vev {

// One OneDrive drive item as a listing hands it out. Built by naming fields
// (CloudItem{.id = ..., .name = ..., .path = ..., .is_folder = ...}) or by position;
// id, name, path and is_folder are the ones every maker sets. Never written to a file.
// Every field has an initializer so designated builds may leave any of them out.
struct CloudItem {
    QString id{};
    QString name{};
    QString path{};
    bool is_folder = false;
    qint64 size = 0;
    QString modified_str{};
    double modified_ts = 0.0;
    QString category = QStringLiteral("Dosya");
    QString mime_type{};
    QString download_url{};
    QString web_url{};
    QString thumb_small_url{};
    QString thumb_large_url{};
    qint64 width = 0;
    qint64 height = 0;
    qint64 duration_ms = 0;
    qint64 child_count = 0;

    // Size column text, derived on every read: "Klasör", "3 öğe" or format_size(size).
    QString size_human() const;

    bool operator==(const CloudItem&) const = default;
};

}  // namespace vev
