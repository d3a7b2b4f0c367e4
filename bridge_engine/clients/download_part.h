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
//
// With a large announced size the blocks are reserved up front and written back as the bytes come,
// and commit() waits for that writeback before the rename. A rename over a file is what makes ext4
// write a new file's delayed blocks before the rename becomes durable; reserved blocks skip that, so
// the same order (data on disk, then the new name) is kept here, without a whole-file flush at the end.
class DownloadPart {
public:
    explicit DownloadPart(QString destination);
    DownloadPart(const DownloadPart&) = delete;
    DownloadPart& operator=(const DownloadPart&) = delete;
    ~DownloadPart();

    // The size the sender announced, before the first write; a hint for reserving disk space.
    void expect_size(std::uint64_t bytes);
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
    std::uint64_t expected_ = 0;
    std::uint64_t reserved_ = 0;      // bytes of blocks reserved at open()
    std::uint64_t written_back_ = 0;  // writeback started up to here
    bool opened_ = false;
    bool committed_ = false;
};

}  // namespace vev
