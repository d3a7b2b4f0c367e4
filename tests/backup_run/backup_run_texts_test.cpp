// The runner's texts and arithmetic: folder paths from a profile, the media test, progress percents,
// the stored status, the run time and the summary.
#include "cloud_engine/backup/backup_paths.h"
#include "cloud_engine/backup/backup_run_report.h"
#include "tests/engine_setup/engine_test_support_p.h"

#include <QDateTime>
#include <gmock/gmock.h>

namespace {

using vev::BackupRunCounts;

TEST(BackupRunTexts, RemoteRootTrimsOnlyTheOuterSlashes)
{
    const struct {
        const char* remote_dir;
        const char* root;
        std::vector<QString> segments;
    } cases[] = {
        {"", "/", {}},
        {"/", "/", {}},
        {"//", "/", {}},
        {"Belgeler/Faturalar/", "/Belgeler/Faturalar", {"Belgeler", "Faturalar"}},
        {"///Vev_Yedekler/Resimler", "/Vev_Yedekler/Resimler", {"Vev_Yedekler", "Resimler"}},
        {"/a//b/", "/a//b", {"a", "b"}},
        {" boş klasör /", "/ boş klasör ", {" boş klasör "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote_dir);
        const QString root = vev::backup_remote_root(QString::fromUtf8(c.remote_dir));
        EXPECT_EQ(root, QString::fromUtf8(c.root));
        EXPECT_EQ(vev::backup_remote_segments(root), c.segments);
    }
    EXPECT_EQ(vev::backup_child_remote_path(QStringLiteral("/"), QStringLiteral("Belgeler")),
              QStringLiteral("/Belgeler"));
    EXPECT_EQ(vev::backup_child_remote_path(QStringLiteral("/Belgeler"), QStringLiteral("Faturalar")),
              QStringLiteral("/Belgeler/Faturalar"));
}

TEST(BackupRunTexts, LocalRootExpandsOnlyALeadingTilde)
{
    const QString home = QStringLiteral("/home/ayşe");
    const struct {
        const char* local_dir;
        const char* want;
    } cases[] = {
        {"~", "/home/ayşe"},
        {"~/Resimler", "/home/ayşe/Resimler"},
        {"~/", "/home/ayşe/"},
        {"~başka/x", "~başka/x"},
        {"/data/~/x", "/data/~/x"},
        {"göreli/yol", "göreli/yol"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local_dir);
        EXPECT_EQ(vev::backup_local_root(QString::fromUtf8(c.local_dir), home), QString::fromUtf8(c.want));
    }
    EXPECT_EQ(vev::backup_local_root(QStringLiteral("~/x"), QStringLiteral("/home/u/")), QStringLiteral("/home/u/x"));
}

TEST(BackupRunTexts, MediaNamesGoByTheLowerCasedExtension)
{
    const struct {
        const char* name;
        bool media;
    } cases[] = {
        {"IMG_01.JPG", true},  {"klip.MOV", true}, {"a.b.WEBM", true}, {"RESİM.GIF", true}, {"tara.tif", false},
        {"notlar.txt", false}, {"jpg", false},     {".jpg", false},    {"foto.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vev::is_backup_media_name(QString::fromUtf8(c.name)), c.media);
    }
    EXPECT_TRUE(vev::is_backup_media_category(QStringLiteral("Fotoğraf")));
    EXPECT_TRUE(vev::is_backup_media_category(QStringLiteral("Video")));
    EXPECT_FALSE(vev::is_backup_media_category(QStringLiteral("Belge")));
}

TEST(BackupRunTexts, PercentIsTheTruncatedDoubleWithTheDivisionFirst)
{
    EXPECT_EQ((std::vector<int>{vev::backup_percent(0, 3), vev::backup_percent(1, 3), vev::backup_percent(2, 3)}),
              (std::vector<int>{0, 33, 66}));
    // 29 / 100 * 100 is 28.999... in binary: the arithmetic's answer, not the "exact" one.
    EXPECT_EQ(vev::backup_percent(29, 100), 28);
    EXPECT_EQ(vev::backup_percent(57, 100), 56);
    EXPECT_EQ(vev::backup_percent(58, 100), 57);
    EXPECT_EQ(vev::backup_percent(0, 1), 0);
}

TEST(BackupRunTexts, StatusAndSummaryShowCountsAndTheFirstFiveFailures)
{
    BackupRunCounts clean;
    clean.transferred = 3;
    clean.skipped = 12;
    EXPECT_EQ(vev::backup_last_status(clean), QStringLiteral("✓ 3 aktarıldı, 12 güncel"));
    EXPECT_EQ(vev::backup_summary(QStringLiteral("Belgelerim"), clean),
              QStringLiteral("Yedekleme Profili: Belgelerim\nYeni Aktarılan Dosya: 3\nZaten Güncel (Atlanan): 12\n"
                             "Hata Sayısı: 0"));

    BackupRunCounts failed;
    failed.transferred = 2;
    failed.skipped = 1;
    for (int i = 1; i <= 7; ++i)
        failed.errors.push_back(QStringLiteral("f") + QString(QChar(u'0' + i)) + QStringLiteral(".txt: kötü"));
    EXPECT_EQ(vev::backup_last_status(failed), QStringLiteral("⚠ 2 aktarıldı, 7 hata"));
    EXPECT_EQ(
        vev::backup_summary(QStringLiteral("X"), failed),
        QStringLiteral("Yedekleme Profili: X\nYeni Aktarılan Dosya: 2\nZaten Güncel (Atlanan): 1\nHata Sayısı: 7\n"
                       "\nHata Detayları:\nf1.txt: kötü\nf2.txt: kötü\nf3.txt: kötü\nf4.txt: kötü\nf5.txt: kötü"));

    BackupRunCounts one;
    one.errors.push_back(QStringLiteral("a: b"));
    EXPECT_EQ(
        vev::backup_summary(QStringLiteral("Y"), one),
        QStringLiteral("Yedekleme Profili: Y\nYeni Aktarılan Dosya: 0\nZaten Güncel (Atlanan): 0\nHata Sayısı: 1\n"
                       "\nHata Detayları:\na: b"));
}

TEST(BackupRunTexts, RunTimeIsZeroPaddedOnTheTwentyFourHourClock)
{
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 59));
    EXPECT_EQ(vev::backup_run_time_text(t), QStringLiteral("2024-03-07 09:05"));
    EXPECT_EQ(vev::backup_run_time_text(QDateTime(QDate(2025, 12, 31), QTime(23, 59))),
              QStringLiteral("2025-12-31 23:59"));
}

} // namespace
