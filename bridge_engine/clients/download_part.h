#pragma once

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vev {

// The hidden sibling `.<name>.<random>.part` a download streams into. Nothing is made on disk until
// the first write (or open()); commit() renames it over the destination in one step, and the
// destructor removes it otherwise, so a failed or short transfer leaves any earlier file untouched.
// Failures throw TargetClientError with a Turkish text.
class DownloadPart {
public:
    explicit DownloadPart(QString destination);
    DownloadPart(const DownloadPart&) = delete;
    DownloadPart& operator=(const DownloadPart&) = delete;
    ~DownloadPart();

    // Makes the destination's missing parent folders and the temp file.
    void open();
    void write(const char* data, std::size_t size);
    std::uint64_t written() const { return written_; }
    void commit();

    const QString& temp_path() const { return temp_path_; }

    // False for a destination whose last component is no safe file name or that holds a "." or ".."
    // component: a name from a server joined to a folder must not lead out of it.
    static bool acceptable_destination(const QString& destination);

private:
    QString destination_;
    QString temp_path_;
    QFile file_;
    std::uint64_t written_ = 0;
    bool opened_ = false;
    bool committed_ = false;
};

}  // namespace vev
