// The FTP client against a real pyftpdlib (tests/peers/peers.sh; skipped without it), and against a
// scripted fake for a cut transfer, a refused QUIT and requests that must never leave.
#include "bridge_engine/clients/ftp/ftp_client.h"
#include "bridge_engine/clients/client_error.h"
#include "tests/clients_webdav_ftp/clients_test_support_p.h"
#include "tests/clients_webdav_ftp/ftp_fake_server.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using clients_test::env;
using clients_test::q;
using vev::MultiCloudTarget;

// Turns the outcome of a call into text: the message of a TargetClientError, or "(no error)" when
// nothing was thrown. An exception of another type passes through and fails the test.
std::string what_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const vev::TargetClientError& error) {
        return error.what();
    }
    return "(no error)";
}

// Gives each test a folder on the peer's disk that both logins can reach by different paths. With
// the anonymous folder "/pub" and a test folder "F", the user asks for "/pub/F", the anonymous
// login for "/F", and the disk path is the peer's root plus "/pub/F".
class FtpPeer : public clients_test::BridgeTest {
protected:
    void SetUp() override
    {
        const auto port = env("VEV_PEER_FTP_PORT");
        const auto root = env("VEV_PEER_FTP_ROOT");
        // Skips before the folder name is set; TearDown still runs after a skip and relies on that
        // name being empty.
        if (!port || !root || !env("VEV_PEER_FTP_USER"))
            GTEST_SKIP() << "no FTP peer (VEV_PEER_FTP_* unset; scripts/test.sh starts one)";
        BridgeTest::SetUp();
        folder = clients_test::unique_name("ftp");
        disk_root = q(*root);
        anon_dir = q(env("VEV_PEER_FTP_ANON_DIR").value_or("/pub"));
        // Made directly on disk, so the tests do not depend on the client's own MKD for their
        // starting state.
        ASSERT_TRUE(QDir().mkpath(on_disk(QString())));
        // The blanks around the host and after the user name are deliberate: login has to work
        // with them, and the listing test expects USER with the bare name.
        user.host_or_path = QStringLiteral(" 127.0.0.1 ");
        user.port = std::stoi(*port);
        user.username = q(*env("VEV_PEER_FTP_USER")) + QStringLiteral("  ");
        user.secret_or_token = q(env("VEV_PEER_FTP_PASS").value_or(""));
        anonymous = user;
        // A name of blanks only must count as no name and log in as "anonymous".
        anonymous.username = QStringLiteral("   ");
        anonymous.secret_or_token.clear();
    }
    void TearDown() override
    {
        // After a skip all three strings are empty and on_disk() would give "/", so without this
        // check the recursive removal would start at the root of the file system.
        if (!folder.isEmpty())
            QDir(on_disk(QString())).removeRecursively();
    }

    // This test's folder lies in the anonymous folder, so both logins reach it.
    QString on_disk(const QString& below) const { return disk_root + anon_dir + QLatin1Char('/') + folder + below; }
    QString as_user(const QString& below) const { return anon_dir + QLatin1Char('/') + folder + below; }
    QString as_anonymous(const QString& below) const { return QLatin1Char('/') + folder + below; }

    // The commands one call sends, as the client saw them leave.
    std::vector<std::string> sent_by(const MultiCloudTarget& t, const std::function<void(vev::FtpClient&)>& call)
    {
        std::vector<std::string> sent;
        // Each command is copied into a string of its own, since the callback gets only a view.
        // The password does not pass through here: its command shows up as "PASS ****".
        vev::FtpClient client(t, [&sent](std::string_view c) { sent.emplace_back(c); });
        call(client);
        return sent;
    }
    static bool has(const std::vector<std::string>& sent, const std::string& command)
    {
        return std::find(sent.begin(), sent.end(), command) != sent.end();
    }
    // Finds the first command that starts with the prefix, or gives sent.size() if there is none.
    // Callers use that end value both to prove a command was sent and to prove it was not.
    static std::size_t index_of(const std::vector<std::string>& sent, const std::string& prefix)
    {
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (sent[i].rfind(prefix, 0) == 0)
                return i;
        return sent.size();
    }

    QString folder, disk_root, anon_dir;
    MultiCloudTarget user{"mc_2", "FTP", "ftp", ""};
    MultiCloudTarget anonymous;
};

TEST_F(FtpPeer, ListsAsUserAndAnonymously)
{
    clients_test::write_text(on_disk(QStringLiteral("/rapor.pdf")), "12345");
    clients_test::write_text(on_disk(QStringLiteral("/Çiğdem  şarkı ğ.mp3")), "");
    clients_test::write_text(on_disk(QStringLiteral("/ baştaki boşluk")), "1");
    ASSERT_TRUE(QDir().mkpath(on_disk(QStringLiteral("/Alt Klasör"))));
    // A set, because the order of a server's listing is not part of the check. The size of a
    // folder is left out, as it depends on the file system.
    const std::set<std::string> expected = {"rapor.pdf|f|5", "Çiğdem  şarkı ğ.mp3|f|0", "baştaki boşluk|f|1",
                                            "Alt Klasör|d|"};

    for (const bool anon : {false, true}) {
        SCOPED_TRACE(anon ? "anonymous" : "user");
        const MultiCloudTarget& t = anon ? anonymous : user;
        // Asks with a trailing slash that must not survive: the CWD and the item paths below are
        // compared with the slash chopped off.
        const QString asked = (anon ? as_anonymous(QString()) : as_user(QString())) + QStringLiteral("/");
        vev::TargetListing listing = vev::TargetListing::failure({});
        const auto sent = sent_by(t, [&](vev::FtpClient& c) { listing = c.list(asked); });
        ASSERT_TRUE(listing.ok());
        std::set<std::string> got;
        for (const auto& item : listing.value()) {
            // pyftpdlib pads the ninth field by one blank: a leading blank of a name is not kept by LIST.
            got.insert(item.name.toStdString() + "|" + (item.is_folder ? "d|" : "f|" + std::to_string(item.size)));
            // The item's path has to be one that this same login can use again, so it starts from
            // the folder as asked and not from the path on disk.
            EXPECT_EQ(item.path, asked.chopped(1) + QLatin1Char('/') + item.name);
            EXPECT_FALSE(item.modified_str.isEmpty());
        }
        EXPECT_EQ(got, expected);

        // One login, one CWD to the whole folder path, a passive data connection, LIST, QUIT.
        EXPECT_EQ(sent.front(), anon ? "USER anonymous" : "USER " + *env("VEV_PEER_FTP_USER"));
        EXPECT_TRUE(has(sent, "PASS ****"));
        EXPECT_TRUE(has(sent, "CWD " + asked.chopped(1).toStdString()));
        // Exactly one CWD shows that the folder is entered by its whole path and not level by
        // level.
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("CWD", 0) == 0; }), 1);
        EXPECT_TRUE(has(sent, "EPSV") || has(sent, "PASV"));
        // PORT and EPRT would ask the server to connect back to the client, so only the passive
        // commands may appear.
        EXPECT_FALSE(has(sent, "PORT") || has(sent, "EPRT"));
        EXPECT_LT(index_of(sent, "CWD"), index_of(sent, "LIST"));
        EXPECT_EQ(sent.back(), "QUIT");
    }

    // The anonymous root: "/" and the empty path give paths of "/" and the name.
    for (const char* root : {"", "/", "//"}) {
        const vev::TargetListing top = bridge->_ftp_list(anonymous, QString::fromUtf8(root));
        ASSERT_TRUE(top.ok());
        const auto mine = std::find_if(top.value().begin(), top.value().end(),
                                       [&](const vev::TargetFileItem& i) { return i.name == folder; });
        // Fatal when the folder is not found, because the iterator is dereferenced next.
        ASSERT_NE(mine, top.value().end());
        EXPECT_EQ(mine->path, QLatin1Char('/') + folder);
        EXPECT_TRUE(mine->is_folder);
    }
}

TEST_F(FtpPeer, UploadEntersOrMakesItsFolder)
{
    const QString file = local(QStringLiteral("Yıllık rapor.txt"));
    clients_test::write_text(file, "içerik");

    // The folder exists already, so the client must get in with CWD and send no MKD. The trailing
    // slash on the target must not matter.
    auto sent = sent_by(user, [&](vev::FtpClient& c) {
        EXPECT_EQ(c.upload(file, as_user(QString()) + QStringLiteral("/")).value(),
                  QStringLiteral("'Yıllık rapor.txt' FTP sunucusuna yüklendi."));
    });
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("MKD", 0) == 0; }));
    // STOR carries the bare file name, since the CWD before it has already chosen the folder.
    EXPECT_TRUE(has(sent, "STOR Yıllık rapor.txt"));
    EXPECT_EQ(clients_test::read_all(on_disk(QStringLiteral("/Yıllık rapor.txt"))), QByteArray("içerik"));

    // A missing folder whose parent exists: one MKD of the whole path, CWD again, STOR there.
    const std::string fresh = as_user(QStringLiteral("/Yeni Klasör")).toStdString();
    // The returned value is not looked at here; the command order and the file on the peer's disk
    // are checked instead.
    sent = sent_by(user, [&](vev::FtpClient& c) { c.upload(file, as_user(QStringLiteral("/Yeni Klasör"))); });
    const std::size_t mkd = index_of(sent, "MKD " + fresh);
    // An absent MKD would make mkd equal to sent.size(), which must stop the test before sent[mkd
    // + 1] is read.
    ASSERT_LT(mkd, sent.size());
    EXPECT_EQ(sent[mkd + 1], "CWD " + fresh);
    EXPECT_LT(mkd, index_of(sent, "STOR"));
    EXPECT_EQ(clients_test::read_all(on_disk(QStringLiteral("/Yeni Klasör/Yıllık rapor.txt"))), QByteArray("içerik"));

    // Two missing levels: the folder cannot be made in one step, so nothing is stored anywhere.
    const std::string deep = what_of([&] { bridge->_ftp_upload_file(user, file, as_user(QStringLiteral("/a/b"))); });
    EXPECT_EQ(deep.rfind("550", 0), 0u) << deep;
    EXPECT_FALSE(QFileInfo::exists(on_disk(QStringLiteral("/a"))));

    // A missing local file is an error; anonymous logins may not write.
    EXPECT_NE(what_of([&] { bridge->_ftp_upload_file(user, local("yok.txt"), as_user(QString())); }), "(no error)");
    // The anonymous login can read this folder but gets a 550 for writing, and that has to reach
    // the caller as an error.
    const std::string refused = what_of([&] { bridge->_ftp_upload_file(anonymous, file, as_anonymous(QString())); });
    EXPECT_EQ(refused.rfind("550", 0), 0u) << refused;
}

// Sends each file up as the user and fetches it back anonymously, comparing hashes at both ends.
// The same file is thus reached by two different paths.
TEST_F(FtpPeer, TransfersCheckedByHash)
{
    // Zero checks that an empty file is still created on both sides, one is the smallest with
    // content, and the large size is for the memory limits.
    for (const std::uint64_t size : {std::uint64_t(0), std::uint64_t(1), clients_test::kLargeFile}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("veri %1 ü.bin").arg(size);
        const QString source = local(name);
        clients_test::write_pattern(source, size, 'k');
        const QByteArray hash = clients_test::sha1_of(source);

        // Read after the source has been written and hashed, so that the test's own work is not
        // charged to the upload.
        const std::uint64_t before_up = clients_test::peak_rss();
        ASSERT_TRUE(bridge->_ftp_upload_file(user, source, as_user(QString())).ok());
        // A client that held a whole file larger than the headroom in memory would push the peak
        // past this limit.
        EXPECT_LT(clients_test::peak_rss_growth(before_up), clients_test::kStreamingHeadroom);
        EXPECT_EQ(clients_test::sha1_of(on_disk(QLatin1Char('/') + name)), hash);

        // No line here makes "yeni/derin", so the first download has to create both levels itself.
        const QString dest = local(QStringLiteral("yeni/derin/") + name);
        const std::uint64_t before_down = clients_test::peak_rss();
        std::vector<std::string> sent = sent_by(anonymous, [&](vev::FtpClient& c) {
            EXPECT_EQ(c.download(as_anonymous(QLatin1Char('/') + name), dest).value(),
                      QLatin1Char('\'') + name + QStringLiteral("' FTP sunucusundan indirildi."));
        });
        EXPECT_LT(clients_test::peak_rss_growth(before_down), clients_test::kStreamingHeadroom);
        EXPECT_EQ(clients_test::sha1_of(dest), hash);
        // The path goes unchanged to SIZE and then RETR, without any CWD.
        const std::string path = as_anonymous(QLatin1Char('/') + name).toStdString();
        EXPECT_LT(index_of(sent, "SIZE " + path), index_of(sent, "RETR " + path));
        // Needed beside the check above: with no RETR sent, index_of() would give sent.size() and
        // the order check alone could still hold.
        EXPECT_LT(index_of(sent, "RETR " + path), sent.size());
        // Equal to the size means that no CWD was found.
        EXPECT_EQ(index_of(sent, "CWD"), sent.size());
        // After a commit no temp file may remain beside the finished one.
        EXPECT_EQ(clients_test::part_files(QFileInfo(dest).path()), 0);
        QFile::remove(source);
        QFile::remove(dest);
    }
}

TEST_F(FtpPeer, RefusedRetrieveLeavesTheLocalSideAlone)
{
    // The target exists before the refused download, so a client that emptied or replaced it too
    // early would be caught by its content.
    const QString earlier = local(QStringLiteral("var.txt"));
    clients_test::write_text(earlier, "önceki");
    const std::string error = what_of([&] { bridge->_ftp_download_file(user, as_user(QStringLiteral("/yok.txt")), earlier); });
    EXPECT_EQ(error.rfind("550 ", 0), 0u) << error;
    EXPECT_EQ(clients_test::read_all(earlier), QByteArray("önceki"));
    EXPECT_EQ(clients_test::part_files(scratch.path()), 0);

    // Here the target's folders do not exist either. A refused download must not leave them
    // behind, and looking for the topmost one, "hiç", covers the levels below it.
    const QString deep = local(QStringLiteral("hiç/olmayan/y.txt"));
    EXPECT_NE(what_of([&] { bridge->_ftp_download_file(user, as_user(QStringLiteral("/yok.txt")), deep); }), "(no error)");
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("hiç"))));

    // A folder is no file to fetch; a listed name that would lead out of the local folder is refused.
    EXPECT_NE(what_of([&] { bridge->_ftp_download_file(user, as_user(QStringLiteral("/")), earlier); }), "(no error)");
    // The local path goes into "a", back out, and then one level above the folder it started from.
    EXPECT_NE(what_of([&] { bridge->_ftp_download_file(user, as_user(QStringLiteral("/x")), local("a/../../x")); }),
              "(no error)");
}

TEST_F(FtpPeer, WrongPasswordAndMissingFolder)
{
    // Changes a copy, so the right password remains for the second half of the test.
    MultiCloudTarget wrong = user;
    wrong.secret_or_token = QStringLiteral("yanlış-parola-123");
    const std::string denied = what_of([&] { bridge->_ftp_list(wrong, QStringLiteral("/")); });
    EXPECT_EQ(denied.rfind("530", 0), 0u) << denied;
    // The message may be shown or logged, so the password must not be part of it.
    EXPECT_EQ(denied.find("yanlış-parola-123"), std::string::npos);

    // Listing does not create a missing folder: the refused CWD ends in an error that begins with
    // 550.
    const std::string missing = what_of([&] { bridge->_ftp_list(user, as_user(QStringLiteral("/yok"))); });
    EXPECT_EQ(missing.rfind("550", 0), 0u) << missing;
}

// No peer needed from here on: the scripted fake.

TEST(FtpClientFake, LineBreaksAreRefusedBeforeAnythingIsSent)
{
    clients_test::FakeFtpServer fake({});
    QTemporaryDir scratch;
    const QString good = scratch.filePath(QStringLiteral("a.txt"));
    clients_test::write_text(good, "x");
    // This file really exists under its odd name, so the upload cannot fail merely because there
    // is nothing to read.
    const QString bad_name = scratch.filePath(QStringLiteral("kötü\r\nDELE x.txt"));
    clients_test::write_text(bad_name, "x");
    MultiCloudTarget t{"i", "n", "ftp", "127.0.0.1", fake.port(), "u", "p"};

    // A case receives its target by reference so that it can spoil the user name, password or host
    // before the call.
    struct Case {
        const char* what;
        std::function<void(vev::MultiCloudBridgeEngine&, MultiCloudTarget&)> call;
    };
    // FTP ends a command at a line break, so "/a\r\nDELE b" sent as it stands would become two
    // commands. A lone LF or CR must be refused too. The NUL case passes the length 4 explicitly;
    // without it the string would end at "/a" and hold nothing to refuse.
    const std::vector<Case> cases = {
        {"listing path", [](auto& b, auto& x) { b._ftp_list(x, QStringLiteral("/a\r\nDELE b")); }},
        {"listing path with LF only", [](auto& b, auto& x) { b._ftp_list(x, QStringLiteral("/a\nRMD b")); }},
        {"upload folder", [&](auto& b, auto& x) { b._ftp_upload_file(x, good, QStringLiteral("/a\rb")); }},
        {"upload name", [&](auto& b, auto& x) { b._ftp_upload_file(x, bad_name, QStringLiteral("/")); }},
        {"download path", [&](auto& b, auto& x) { b._ftp_download_file(x, QStringLiteral("/a\r\nDELE b"), good); }},
        {"user name", [](auto& b, auto& x) { x.username = QStringLiteral("u\r\nDELE b"); b._ftp_list(x, QStringLiteral("/")); }},
        {"password", [](auto& b, auto& x) { x.secret_or_token = QStringLiteral("p\nDELE b"); b._ftp_list(x, QStringLiteral("/")); }},
        {"host", [](auto& b, auto& x) { x.host_or_path = QStringLiteral("127.0.0.1\r\nx"); b._ftp_list(x, QStringLiteral("/")); }},
        {"NUL in a path", [](auto& b, auto& x) { b._ftp_list(x, QString::fromUtf8("/a\0b", 4)); }},
    };
    vev::OneDriveEngine onedrive(std::make_shared<clients_test::NoSecrets>());
    vev::MultiCloudBridgeEngine bridge(onedrive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps a spoiled field from making the following cases throw
        // for the wrong reason.
        MultiCloudTarget copy = t;
        EXPECT_THROW(c.call(bridge, copy), vev::TargetClientError);
    }
    // Stricter than an empty command log: the refusal must come before a connection is even
    // opened.
    EXPECT_EQ(fake.connections(), 0);
    EXPECT_TRUE(fake.commands().empty());
    // This file is the source of one upload and the target of the refused download, which must not
    // have touched it.
    EXPECT_EQ(clients_test::read_all(good), QByteArray("x"));
}

TEST(FtpClientFake, CutTransferKeepsTheEarlierFile)
{
    // SIZE answers 1000, RETR delivers 500 bytes, and the server still reports 226. The final
    // reply looks like success, so the cut shows only when the bytes received are compared with
    // the size announced.
    clients_test::FakeFtpServer fake({"", std::string(500, 'y'), 1000});
    QTemporaryDir scratch;
    const QString dest = scratch.filePath(QStringLiteral("dosya.bin"));
    clients_test::write_text(dest, "önceki");
    MultiCloudTarget t{"i", "n", "ftp", "127.0.0.1", fake.port(), "u", "p"};
    const std::string error = what_of([&] { vev::FtpClient(t).download(QStringLiteral("/dosya.bin"), dest); });
    EXPECT_NE(error, "(no error)");
    // Both halves matter: the earlier file keeps its content and the partial temp file is gone.
    EXPECT_EQ(clients_test::read_all(dest), QByteArray("önceki"));
    EXPECT_EQ(clients_test::part_files(scratch.path()), 0);
}

TEST(FtpClientFake, RefusedQuitChangesNothing)
{
    // The -1 makes SIZE answer with the true length, 3, so the refused QUIT is the one thing out
    // of the ordinary.
    clients_test::FakeFtpServer fake({"-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n", "abc", -1, "500 no quitting here"});
    QTemporaryDir scratch;
    MultiCloudTarget t{"i", "n", "ftp", "127.0.0.1", fake.port(), "", ""};
    const vev::TargetListing listing = vev::FtpClient(t).list(QStringLiteral("/"));
    ASSERT_TRUE(listing.ok());
    // Fatal unless there is exactly one entry, because the next line reads element 0.
    ASSERT_EQ(listing.value().size(), 1u);
    EXPECT_EQ(listing.value()[0].path, QStringLiteral("/a.txt"));
    const QString dest = scratch.filePath(QStringLiteral("a.txt"));
    EXPECT_TRUE(vev::FtpClient(t).download(QStringLiteral("/a.txt"), dest).ok());
    EXPECT_EQ(clients_test::read_all(dest), QByteArray("abc"));
    // The log holds both sessions in order, so its first two entries belong to the listing. It
    // shows what arrived at the server, hence the plain anonymous password and not the masked
    // form.
    const auto commands = fake.commands();
    EXPECT_EQ(commands.front(), "USER anonymous");
    EXPECT_EQ(commands[1], "PASS anonymous@");
    // One QUIT for each of the two clients: the refusal in the first session neither repeats the
    // command nor keeps the second from sending its own.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "QUIT"), 2);
}

}  // namespace
