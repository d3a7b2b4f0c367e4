// The temp file a target download streams into: what lands under the real name when the sender
// announced a size, a wrong size or none.
#include "bridge_engine/clients/client_error.h"
#include "bridge_engine/clients/download_part.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vev::DownloadPart;

constexpr std::uint64_t MiB = 1024 * 1024;

// A byte pattern that shows a shifted, repeated or zeroed piece.
std::vector<char> pattern(std::uint64_t size)
{
    std::vector<char> bytes(size);
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4099) & 0xFF);
    return bytes;
}

// Hands the bytes over in the 16 KiB pieces a network client gives.
void feed(DownloadPart& part, const std::vector<char>& bytes)
{
    for (std::uint64_t at = 0; at < bytes.size(); at += 16 * 1024)
        part.write(bytes.data() + at, std::size_t(std::min<std::uint64_t>(16 * 1024, bytes.size() - at)));
}

std::uint64_t allocated_bytes(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::uint64_t(st.st_blocks) * 512 : 0;
}

struct SizeCase {
    const char* what;
    std::uint64_t announced;  // 0: none
    std::uint64_t sent;
};

TEST(DownloadPart, TheFileHoldsWhatWasWrittenWhateverSizeWasAnnounced)
{
    const SizeCase cases[] = {
        {"no size announced", 0, 10 * MiB},
        {"the size announced and sent", 17 * MiB + 5, 17 * MiB + 5},
        {"fewer bytes than announced", 40 * MiB, 9 * MiB + 3},
        {"more bytes than announced", 9 * MiB, 12 * MiB},
        {"a small file with its size", 1000, 1000},
        {"an empty file announced large", 20 * MiB, 0},
        {"more than any disk holds", std::uint64_t(1) << 60, 2 * MiB},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString dest = dir.filePath(QStringLiteral("alt/indirilen.bin"));
        const std::vector<char> bytes = pattern(c.sent);
        {
            DownloadPart part(dest);
            if (c.announced)
                part.expect_size(c.announced);
            feed(part, bytes);
            EXPECT_EQ(part.written(), c.sent);
            part.commit();
        }
        QFile file(dest);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray got = file.readAll();
        ASSERT_EQ(std::uint64_t(got.size()), c.sent);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.constData()));
        // Blocks reserved beyond what came are given back (a little file-system slack allowed).
        EXPECT_LE(allocated_bytes(dest), c.sent + 2 * MiB);
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("alt"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(DownloadPart, AnAbandonedLargeDownloadLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dest = dir.filePath(QStringLiteral("rapor.bin"));
    {
        QFile earlier(dest);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("eski");
    }
    {
        DownloadPart part(dest);
        part.expect_size(64 * MiB);
        feed(part, pattern(20 * MiB));
        EXPECT_TRUE(QFileInfo::exists(part.temp_path()));
    }  // no commit: the transfer was cut
    QFile file(dest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("eski"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
