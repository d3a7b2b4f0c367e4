// Against the OpenSSH server that the test script starts on loopback (skipped without it). The ssh
// found on PATH is a stand-in that hands the real client a private options file, since OpenSSH reads
// ~/.ssh from the password database, not from HOME.
#include "bridge_engine/clients/ssh/ssh_listing_client.h"
#include "tests/ssh_client/ssh_test_support_p.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <map>

#include <unistd.h>

namespace {

using vev::MultiCloudTarget;
using vev::SshListingClient;

// An unset variable gives a null QString, which toInt() turns into 0, so a missing setting shows
// up later as a failed connection and not as a crash here.
QString env(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

class RealSshServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("VEV_PEER_SSH_PORT") || !std::getenv("VEV_PEER_SSH_HOME"))
            GTEST_SKIP() << "no SSH server (scripts/test.sh starts one)";
        // The process id keeps two runs against one server apart. The options file goes beside
        // this folder, not into it, so it doesn't turn up in the listings.
        base = QDir(env("VEV_PEER_SSH_HOME")).filePath(QStringLiteral("vev-ls-%1").arg(::getpid()));
        QDir().mkpath(base);
        options = QDir(base + QStringLiteral(".cfg")).absolutePath();
        write_options(env("VEV_PEER_SSH_KEY"));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. The base is still empty then, and a QDir on an
        // empty path means the current directory, which removeRecursively() would wipe.
        if (!base.isEmpty()) {
            QDir(base).removeRecursively();
            QFile::remove(options);
        }
    }

    void write_options(const QString& key)
    {
        QFile f(options);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("IdentityFile " + key + "\nIdentitiesOnly yes\nIdentityAgent none\nUserKnownHostsFile " +
                 env("VEV_PEER_SSH_KNOWN_HOSTS") + "\nGlobalKnownHostsFile /dev/null\nStrictHostKeyChecking yes\n")
                    .toUtf8());
    }

    MultiCloudTarget target() const
    {
        MultiCloudTarget t;
        t.provider = QStringLiteral("sftp");
        t.host_or_path = QStringLiteral("127.0.0.1");
        t.port = env("VEV_PEER_SSH_PORT").toInt();
        t.username = env("VEV_PEER_SSH_USER");
        return t;
    }

    std::string stand_in() const { return "exec /usr/bin/ssh -F '" + options.toStdString() + "' \"$@\""; }

    void make_file(const QString& rel, int size)
    {
        QFile f(QDir(base).filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }

    QString base;
    QString options;
};

TEST_F(RealSshServer, ListsFoldersWithHostileAndForeignNames)
{
    ssh_test::StandInSsh ssh(stand_in());
    const QStringList folders = {QStringLiteral("Ortak Alan"), QStringLiteral("it's"), QStringLiteral("Çalışma ğüşiöç"),
                                 QStringLiteral("$(touch PWNED)"), QStringLiteral("`touch PWNED2`"),
                                 QStringLiteral("a;touch PWNED3"), QStringLiteral("yeni\nsatır")};
    QDir dir(base);
    for (const QString& f : folders)
        ASSERT_TRUE(dir.mkdir(f)) << f.toStdString();
    make_file(QStringLiteral("iki  boşluk.txt"), 1234);
    // The target is stored as given, relative, so the long listing shows `bag -> iki  boşluk.txt`,
    // and that whole text is the entry's name.
    ASSERT_TRUE(QFile::link(QStringLiteral("iki  boşluk.txt"), dir.filePath(QStringLiteral("bag"))));

    const auto top = SshListingClient().list(target(), base);
    ASSERT_TRUE(top.ok()) << top.error().toStdString();
    std::map<QString, vev::TargetFileItem> by_name;
    for (const auto& item : top.value())
        by_name[item.name] = item;
    // The seventh folder is left out: the newline in its name ends the listing line early, so no
    // entry carries the full name. Listing that folder by its path still works, as the next loop
    // checks.
    for (const QString& f : {folders[0], folders[1], folders[2], folders[3], folders[4], folders[5]}) {
        ASSERT_TRUE(by_name.count(f)) << f.toStdString();
        EXPECT_TRUE(by_name[f].is_folder);
        EXPECT_EQ(by_name[f].path, base + QLatin1Char('/') + f);
    }
    ASSERT_TRUE(by_name.count(QStringLiteral("iki  boşluk.txt")));
    EXPECT_EQ(by_name[QStringLiteral("iki  boşluk.txt")].size, 1234);
    ASSERT_TRUE(by_name.count(QStringLiteral("bag -> iki  boşluk.txt")));
    EXPECT_FALSE(by_name[QStringLiteral("bag -> iki  boşluk.txt")].is_folder);

    // Every hostile folder is listed as itself: nothing runs on the server.
    for (const QString& f : folders) {
        SCOPED_TRACE(f.toStdString());
        make_file(f + QStringLiteral("/icinde.txt"), 7);
        const auto inner = SshListingClient().list(target(), base + QLatin1Char('/') + f);
        ASSERT_TRUE(inner.ok()) << inner.error().toStdString();
        ASSERT_EQ(inner.value().size(), 1u);
        EXPECT_EQ(inner.value()[0].name, QStringLiteral("icinde.txt"));
        EXPECT_EQ(inner.value()[0].size, 7);
    }
    const QString home = env("VEV_PEER_SSH_HOME");
    // Each name that holds a command would create a different file, so a failure tells which form
    // of quoting broke. Both the home and the base folder are searched, as the command could have
    // run in either.
    for (const char* marker : {"PWNED", "PWNED2", "PWNED3"}) {
        EXPECT_FALSE(QFile::exists(QDir(home).filePath(marker)));
        EXPECT_FALSE(QFile::exists(QDir(base).filePath(marker)));
    }
}

TEST_F(RealSshServer, AMissingFolderAndARefusedKeyFailWithTheServersWords)
{
    ssh_test::StandInSsh ssh(stand_in());
    const auto missing = SshListingClient().list(target(), base + QStringLiteral("/yok"));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("SFTP/SSH Hatası: "))) << missing.error().toStdString();
    EXPECT_TRUE(missing.error().contains(QStringLiteral("yok")));

    const QString stranger = base + QStringLiteral(".stranger");
    // ssh-keygen asks before it overwrites a file, and a key left by an earlier run would make it
    // wait for an answer.
    QFile::remove(stranger);
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                                {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                                 QString(), QStringLiteral("-f"), stranger}),
              0);
    // The new key is unknown to the server, so the same folder that could be listed before must
    // now be refused.
    write_options(stranger);
    const auto refused = SshListingClient().list(target(), base);
    // Removed before the checks, because a fatal one would leave the test early and TearDown
    // deletes only the base folder and the options file.
    QFile::remove(stranger);
    QFile::remove(stranger + QStringLiteral(".pub"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("SFTP/SSH Hatası: "))) << refused.error().toStdString();
    EXPECT_TRUE(refused.error().contains(QStringLiteral("Permission denied"))) << refused.error().toStdString();
}

}  // namespace
