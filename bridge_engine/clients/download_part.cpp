/*
 * Streams a download into a temporary file beside its destination and swaps it in at the end. Both
 * write() and commit() call open() first, which makes the file once and decides whether to reserve
 * space. That decision, held in reserved_, also switches on the stepwise writeback in write() and
 * the waiting in commit().
 */
#include "bridge_engine/clients/download_part.h"

#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/file_space.h"
#include "cloud_engine/drive/local_name.h"
#include "cloud_engine/platform/fs_path.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

namespace vev {

namespace {

// NAME_MAX on the usual file systems; the temp name must fit as well as the real one.
constexpr int kMaxNameBytes = 255;
// Smaller files are left to the file system's own handling.
constexpr std::uint64_t kReserveFrom = 8u * 1024u * 1024u;
// How far the written bytes may run ahead of the writeback started for them.
constexpr std::uint64_t kWritebackStep = 8u * 1024u * 1024u;

// The same folder keeps the later rename within one directory. The suffix takes 22 bytes (a dot,
// 16 hex digits, ".part"), and with the leading dot that leaves 232 of 255 for the name. Length is
// measured in encoded bytes, since a letter such as "ş" takes two in UTF-8.
QString temp_sibling(const QString& destination)
{
    const QFileInfo info(destination);
    const quint64 random = QRandomGenerator::system()->generate64();
    const QString suffix = QLatin1Char('.') + QString::number(random, 16).rightJustified(16, QLatin1Char('0')) +
                           QLatin1String(".part");
    const int room = kMaxNameBytes - 1 - int(QFile::encodeName(suffix).size());
    QString kept = info.fileName();
    while (!kept.isEmpty() && QFile::encodeName(kept).size() > room) {
        kept.chop(1);
        // Chopping the second half of a surrogate pair leaves a lone first half, which has to go
        // too.
        if (!kept.isEmpty() && kept.at(kept.size() - 1).isHighSurrogate())
            kept.chop(1);
    }
    return info.path() + QLatin1String("/.") + kept + suffix;
}

std::string shown(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

}  // namespace

DownloadPart::DownloadPart(QString destination)
    : destination_(std::move(destination)), temp_path_(temp_sibling(destination_)), file_(temp_path_)
{
}

DownloadPart::~DownloadPart()
{
    // Only a file this object created is removed; if open() failed, the name may belong to
    // something else.
    if (opened_ && !committed_) {
        file_.close();
        QFile::remove(temp_path_);
    }
}

bool DownloadPart::acceptable_destination(const QString& destination)
{
    // "a/../b" is refused even though its last part is harmless. A path ending in a slash hands an
    // empty name to the last check.
    QString path = QDir::fromNativeSeparators(destination);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return !destination.contains(QChar(0)) && is_safe_local_name(parts.last());
}

void DownloadPart::expect_size(std::uint64_t bytes)
{
    // Space is reserved only inside open(), so a later hint could have no effect.
    if (!opened_)
        expected_ = bytes;
}

void DownloadPart::open()
{
    if (opened_)
        return;
    const QString folder = QFileInfo(destination_).path();
    if (!QDir().mkpath(folder))
        throw TargetClientError("Klasör oluşturulamadı: " + shown(folder));
    // NewOnly makes opening fail if the name already exists, so no other file is overwritten.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw TargetClientError("Geçici dosya oluşturulamadı: " + shown(temp_path_) + " (" +
                                file_.errorString().toStdString() + ")");
    // Set before reserving, so the destructor cleans up whatever happens from here on.
    opened_ = true;
    // Never more than the volume has free: an announced size is the sender's word only.
    if (expected_ >= kReserveFrom) {
        // bytesAvailable() is -1 for an invalid volume, so the sign is tested before the cast to
        // unsigned.
        const qint64 free = QStorageInfo(folder).bytesAvailable();
        if (free > 0 && std::uint64_t(free) > expected_ && reserve_file_space(file_.handle(), expected_))
            reserved_ = expected_;
    }
}

void DownloadPart::write(const char* data, std::size_t size)
{
    open();
    if (file_.write(data, qint64(size)) != qint64(size))
        throw TargetClientError("Dosyaya yazılamadı: " + shown(temp_path_) + " (" + file_.errorString().toStdString() +
                                ")");
    written_ += size;
    // With 3 MiB blocks, writeback starts at 9 MiB for the range from 0, then at 18 MiB for the
    // next 9.
    if (reserved_ && written_ - written_back_ >= kWritebackStep) {
        start_writeback(file_.handle(), written_back_, written_ - written_back_);
        written_back_ = written_;
    }
}

void DownloadPart::commit()
{
    open();  // an empty file still replaces the destination
    // QFile's own buffer must reach the system before the calls below work on the raw handle.
    const bool flushed = file_.flush();
    if (flushed && reserved_) {
        // With 20 MiB announced and 12 MiB received, the reservation is larger than the content.
        if (written_ < reserved_)
            release_file_space(file_.handle(), written_);
        wait_for_writeback(file_.handle());
    }
    file_.close();
    if (!flushed || file_.error() != QFileDevice::NoError)
        throw TargetClientError("Dosyaya yazılamadı: " + shown(temp_path_));
    std::error_code ec;
    // Unlike QFile::rename(), this replaces an existing file. On failure committed_ stays false,
    // so the destructor removes the temporary file.
    std::filesystem::rename(fs_path(temp_path_), fs_path(destination_), ec);
    if (ec)
        throw TargetClientError("Dosya yerine konamadı: " + shown(destination_) + " (" + ec.message() + ")");
    committed_ = true;
}

}  // namespace vev
