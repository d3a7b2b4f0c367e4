/*
 * Converts between Google Drive's formats and the program's own records. gdrive_listing_entries
 * turns a parsed answer into file items and throws when a name, size or time cannot be read, so
 * the caller gets the complete list or none. The other two functions prepare an upload: one picks
 * a media type from the file name, the other builds the text placed around the file's bytes.
 */
#include "bridge_engine/clients/gdrive/gdrive_answers.h"

#include "bridge_engine/clients/client_error.h"
#include "cloud_engine/core/json_body_writer.h"

#include <QMimeDatabase>

#include <cmath>
#include <limits>

namespace vev {

namespace {

using Json = nlohmann::ordered_json;

// A missing key gives an empty string, while a key that holds null or a number throws.
QString text_member(const Json& element, const char* key)
{
    const auto it = element.find(key);
    if (it == element.end())
        return {};
    if (!it->is_string())
        throw TargetClientError(std::string("Google Drive yanıtında '") + key + "' metin değil.");
    return QString::fromStdString(it->get<std::string>());
}

qint64 size_member(const Json& element)
{
    const auto it = element.find("size");
    // Drive leaves the size out for folders, so a missing one counts as 0.
    if (it == element.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        // The fraction is cut off, so 12.9 gives 12. The limit lies just under 2^63 and is tested
        // before the cast, which is undefined for values outside the range.
        const double value = std::trunc(it->get<double>());
        if (std::isfinite(value) && std::abs(value) < 9.2e18)
            return static_cast<qint64>(value);
    } else if (it->is_string()) {
        // Drive's JSON carries 64-bit numbers as strings, such as "2048". Text like "2 KB" or a
        // number too large leaves ok false and ends in the throw below.
        const QString digits = QString::fromStdString(it->get<std::string>()).trimmed();
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        if (ok)
            return value;
    }
    throw TargetClientError("Google Drive yanıtında 'size' tam sayı değil.");
}

}  // namespace

std::vector<TargetFileItem> gdrive_listing_entries(const Json& answer)
{
    if (!answer.is_object())
        throw TargetClientError("Google Drive yanıtı bir nesne değil.");
    std::vector<TargetFileItem> items;
    const auto files = answer.find("files");
    if (files == answer.end())
        return items;
    if (!files->is_array())
        throw TargetClientError("Google Drive yanıtında 'files' bir liste değil.");
    for (const Json& element : *files) {
        if (!element.is_object())
            throw TargetClientError("Google Drive yanıtında bir öğe nesne değil.");
        TargetFileItem item;
        item.name = text_member(element, "name");
        // Drive allows equal names, so two items can share this path and differ only in extra_id.
        item.path = QLatin1Char('/') + item.name;
        const auto mime = element.find("mimeType");
        item.is_folder = mime != element.end() && mime->is_string() && mime->get<std::string>() == GDRIVE_FOLDER_MIME;
        item.size = size_member(element);
        // Counts code points, not UTF-16 units. "YYYY-MM-DDTHH:MM:SSZ" is cut after 16 to
        // "YYYY-MM-DDTHH:MM", then the T becomes a blank; shorter text stays whole.
        const QVector<uint> modified = text_member(element, "modifiedTime").toUcs4();
        item.modified_str = QString::fromUcs4(modified.constData(), std::min(16, modified.size()));
        item.modified_str.replace(QLatin1Char('T'), QLatin1Char(' '));
        const auto id = element.find("id");
        // An id that is not text is kept in its JSON form, so the number 42 becomes "42" instead
        // of an error.
        if (id != element.end())
            item.extra_id = id->is_string() ? QString::fromStdString(id->get<std::string>())
                                            : QString::fromStdString(id->dump());
        items.push_back(std::move(item));
    }
    return items;
}

QString gdrive_media_type(const QString& file_name)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    if (!file_name.contains(QLatin1Char('.')))
        return fallback;
    // MatchExtension goes by the name alone and does not read the file.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file_name, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : fallback;
}

GdriveMultipartFrame gdrive_multipart_frame(const QString& file_name, const QString& media_type)
{
    const std::string delimiter = std::string("--") + GDRIVE_BOUNDARY;
    const std::string metadata = write_json_body(Json{{"name", file_name.toStdString()}});
    GdriveMultipartFrame frame;
    // An empty line ends the headers of each part, so the file's bytes must follow directly after
    // this prefix.
    frame.prefix = delimiter + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata + "\r\n" +
                   delimiter + "\r\nContent-Type: " + media_type.toStdString() + "\r\n\r\n";
    // The leading CR LF belongs to the delimiter and not to the file, and the "--" at the end
    // marks the last part.
    frame.suffix = "\r\n" + delimiter + "--\r\n";
    return frame;
}

}  // namespace vev
