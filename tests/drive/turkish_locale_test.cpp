// The same helpers with the process in a Turkish locale: decimal commas and the dotless "ı"
// must not leak into sizes, categories, sorting or time parsing.
#include "cloud_engine/drive/cloud_item_sort.h"
#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/file_category.h"
#include "cloud_engine/drive/format_size.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace vev {
namespace {

// tr_TR.UTF-8 from the system, or compiled into TMPDIR with localedef; empty when neither works.
bool enter_turkish_locale()
{
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8"))
        return true;
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty())
        return false;
    const QString root = QDir::temp().filePath(QStringLiteral("vev-locales"));
    QDir().mkpath(root);
    QProcess p;
    p.start(localedef, {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                        root + QStringLiteral("/tr_TR.UTF-8")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return false;
    setenv("LOCPATH", QFile::encodeName(root).constData(), 1);
    return std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
}

class TurkishLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!enter_turkish_locale())
            GTEST_SKIP() << "tr_TR.UTF-8 not available";
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // The trap is live: the C library now writes a decimal comma.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C.UTF-8");
    }
};

TEST_F(TurkishLocale, SizesKeepTheDecimalPoint)
{
    EXPECT_EQ(format_size(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(format_size(1073741824), QStringLiteral("1.00 GB"));
    EXPECT_EQ(format_size(1023.9), QStringLiteral("1023 B"));
}

TEST_F(TurkishLocale, CategoriesLowerCaseWithoutDotlessI)
{
    EXPECT_EQ(std::towlower(L'I'), wint_t(L'ı')) << "tr_TR lower-cases I to dotless ı";
    const struct {
        const char* name;
        const char* category;
    } cases[] = {
        {"ANİMASYON.GIF", "Fotoğraf"}, {"KLIP.MKV", "Video"},  {"LISTE.TXT", "Belge"},
        {"ARŞİV.ZIP", "Arşiv"},        {"MIXTAPE.WAV", "Ses"}, {"DOSYA.TIFF", "Fotoğraf"},
        {"README", "Dosya"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_file_category(QString::fromUtf8(c.name)), QString::fromUtf8(c.category));
    }
}

TEST_F(TurkishLocale, SortAndTimeUnaffected)
{
    std::vector<CloudItem> items = {
        CloudItem{.id = "1", .name = "İzmir", .path = "/İzmir", .is_folder = false},
        CloudItem{.id = "2", .name = "Istanbul", .path = "/Istanbul", .is_folder = false},
        CloudItem{.id = "3", .name = "ızgara", .path = "/ızgara", .is_folder = false},
    };
    sort_cloud_items(items);
    // Lower-cased without the locale: "Istanbul" and "İzmir" both begin with "i"; "ı" (U+0131) sorts last.
    EXPECT_EQ(items[0].name, QStringLiteral("Istanbul"));
    EXPECT_EQ(items[2].name, QStringLiteral("ızgara"));

    const CloudItem item = parse_drive_item(
        nlohmann::ordered_json::parse(R"({"name": "a", "lastModifiedDateTime": "2024-05-01T12:34:56.123Z"})"));
    EXPECT_EQ(item.modified_ts, 1714566896.123);
}

}  // namespace
}  // namespace vev
