// Cross backups against the real Apache WebDAV and FTP servers that the test script starts (skipped
// without them): both directions, files checked on the far side's disk.
#include "tests/cross_backup/cross_backup_test_support_p.h"

#include <QCryptographicHash>

#include <cstdlib>

#include <unistd.h>

namespace vev_test {
namespace {

const QString TO_TARGET = QStringLiteral("onedrive_to_target");
const QString TO_ONEDRIVE = QStringLiteral("target_to_onedrive");

QString env(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

struct Peer {
    const char* provider;
    const char* needs;     // the variable that says the server runs
    const char* root_var;  // its folder on this machine
};

// Each row gives one instance of every test in the suite below, and a row whose server is not
// running is skipped by itself.
const Peer kPeers[] = {
    {"webdav", "VEV_PEER_DAV_URL", "VEV_PEER_DAV_ROOT"},
    {"ftp", "VEV_PEER_FTP_PORT", "VEV_PEER_FTP_ROOT"},
};

// Adds a real server to the OneDrive fake of the base fixture. The tests reach the server through
// the engine, but check and clean its folder directly on this machine's disk.
class CrossBackupOnPeers : public CrossBackupOnFake, public ::testing::WithParamInterface<Peer> {
protected:
    void SetUp() override
    {
        // Leaves before the base SetUp, so nothing is built for a skipped test. GoogleTest still
        // calls TearDown afterwards, with on_disk empty.
        if (!std::getenv(GetParam().needs))
            GTEST_SKIP() << "no " << GetParam().provider << " server (scripts/test.sh starts one)";
        CrossBackupOnFake::SetUp();
        // The process id keeps runs of different processes out of each other's folders. sub is the
        // path as the server sees it; on_disk is the same folder on this machine.
        sub = QStringLiteral("/capraz-%1-%2").arg(QString::fromLatin1(GetParam().provider)).arg(::getpid());
        on_disk = env(GetParam().root_var) + sub;
    }
    void TearDown() override
    {
        // The check is vital: a QDir made from an empty path means the current directory, so
        // without it a skipped test would delete the folder it was started in.
        if (!on_disk.isEmpty())
            QDir(on_disk).removeRecursively();
    }

    // Starts from the fixture's ordinary target and replaces the address and the login with those
    // of the running server. WebDAV takes a whole URL, while FTP takes a host and a port.
    vev::MultiCloudTarget peer_target() const
    {
        vev::MultiCloudTarget t = target(QString::fromLatin1(GetParam().provider), QStringLiteral("Sunucu"));
        if (t.provider == QLatin1String("webdav")) {
            t.host_or_path = env("VEV_PEER_DAV_URL");
            t.username = env("VEV_PEER_DAV_USER");
            t.secret_or_token = env("VEV_PEER_DAV_PASS");
        } else {
            t.host_or_path = QStringLiteral("127.0.0.1");
            t.port = env("VEV_PEER_FTP_PORT").toInt();
            t.username = env("VEV_PEER_FTP_USER");
            t.secret_or_token = env("VEV_PEER_FTP_PASS");
        }
        return t;
    }

    QString sub;
    QString on_disk;
};

// Comparing digests keeps a failure message at 40 characters a side instead of printing 64 MiB.
std::string digest_of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

TEST_P(CrossBackupOnPeers, OneDriveToTheServerAndBackWithAFailingFile)
{
    // Fifty small files and one of 64 MiB, out and back.
    for (int i = 0; i < 50; ++i)
        remote_file("/Kaynak/dosya " + std::to_string(100 + i) + " ğ.txt", "içerik " + std::to_string(i * 13));
    const QByteArray big(64 * 1024 * 1024, 'q');
    remote_file("/Kaynak/buyuk.bin", big.toStdString());

    // The second round writes over the files of the first, so the count must stay at 50 small
    // files plus the big one.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const auto out = run(peer_target(), QStringLiteral("/Kaynak"), sub, TO_TARGET);
        ASSERT_TRUE(out.ok()) << out.error().toStdString();
        EXPECT_TRUE(out.value().endsWith(QStringLiteral("51 dosya aktarıldı (0 hata).")));
        const QStringList there = QDir(on_disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(there.size(), 51) << there.join(QLatin1Char(',')).toStdString();
        // The names start at 100, so 107 is index 7 and its content is 7 * 13 = 91. The blank and
        // the ğ check that names survive the trip to the server.
        EXPECT_EQ(read_bytes(on_disk + QStringLiteral("/dosya 107 ğ.txt")), QByteArray("içerik 91"));
        EXPECT_EQ(digest_of(read_bytes(on_disk + QStringLiteral("/buyuk.bin"))), digest_of(big));
    }
    EXPECT_EQ(leftover_step_folders(), 0);

    // Back to another OneDrive folder, one upload refused on the way.
    fail_upload_of("/Geri/dosya%20120%20%C4%9F.txt");  // as the engine encodes it
    // Reads the folder that the first half filled. Of its 51 files one upload is refused, which
    // leaves 50 copied and one error, and the run still counts as ok.
    const auto back = run(peer_target(), QStringLiteral("/Geri"), sub, TO_ONEDRIVE);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back.value(), QStringLiteral("Sunucu ➔ OneDrive ('/Geri') çapraz yedekleme tamamlandı: 50 dosya aktarıldı (1 hata)."));
    EXPECT_EQ(newest_record()[3], "Kısmi");
    const auto files = remote_files("/Geri");
    EXPECT_EQ(files.size(), 50u);
    EXPECT_EQ(files.count("dosya 120 ğ.txt"), 0u);
    // Index 49 gives 49 * 13 = 637, so this file kept its content both ways. It also sorts after
    // the refused 120, which shows that the run went on.
    EXPECT_EQ(files.at("dosya 149 ğ.txt"), "içerik 637");
    EXPECT_EQ(leftover_step_folders(), 0);
}

TEST_P(CrossBackupOnPeers, AnEmptyServerFolderAndAMissingOne)
{
    // The folder is made straight on the server's disk, so it exists there but is empty.
    QDir().mkpath(on_disk);
    const auto empty = run(peer_target(), QStringLiteral("/Bos"), sub, TO_ONEDRIVE);
    ASSERT_TRUE(empty.ok()) << empty.error().toStdString();
    EXPECT_TRUE(empty.value().endsWith(QStringLiteral("0 dosya aktarıldı (0 hata).")));
    EXPECT_TRUE(progress.empty());

    // This subfolder was not created. The listing has to fail, because an empty result would look
    // like a successful run with nothing to do.
    const auto missing = run(peer_target(), QStringLiteral("/Bos"), sub + QStringLiteral("/yok"), TO_ONEDRIVE);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("Hedef klasör okunamadı: "))) << missing.error().toStdString();
    EXPECT_FALSE(missing.error().contains(env("VEV_PEER_DAV_PASS")));
    EXPECT_FALSE(missing.error().contains(env("VEV_PEER_FTP_PASS")));
}

// The provider becomes the last part of the test name. GoogleTest needs these suffixes to be
// unique and free of blanks and dashes, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Servers, CrossBackupOnPeers, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.provider); });

}  // namespace
}  // namespace vev_test
