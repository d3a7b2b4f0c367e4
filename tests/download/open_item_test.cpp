// Opening items: stub players and a stub xdg-open on a private PATH record the arguments they got;
// videos stream, everything else goes through a preview copy kept per item.
#include "tests/download/download_test_support_p.h"

#include "cloud_engine/core/engine_error.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

using ::testing::StartsWith;
using vev_test::str;

class OpenItem : public vev_test::DownloadOnFake {
protected:
    void SetUp() override
    {
        DownloadOnFake::SetUp();
        if (HasFatalFailure())
            return;
        bin = scratch.path() + "/bin";
        log = scratch.path() + "/log";
        QDir().mkpath(bin);
        QDir().mkpath(log);
        // PATH is copied before it is replaced, since the pointer from getenv may not survive
        // setenv. Afterwards PATH holds only the stub folder, so a player is found only if the
        // test made one, and real ones on the machine play no part.
        if (const char* path = std::getenv("PATH"))
            saved_path = path;
        ::setenv("PATH", QFile::encodeName(bin).constData(), 1);
        ::setenv("VEV_STUB_LOG", QFile::encodeName(log).constData(), 1);
        // The preview cache lies outside the scratch folder. A copy from an earlier test could be
        // reused and hide a missing download.
        QDir(vev::PREVIEW_CACHE_DIR()).removeRecursively();
        QDir().mkpath(vev::PREVIEW_CACHE_DIR());
    }
    // The environment belongs to the whole process, so the old PATH has to be back before the next
    // test runs.
    void TearDown() override
    {
        ::setenv("PATH", saved_path.c_str(), 1);
        DownloadOnFake::TearDown();
    }

    // A program that writes its arguments, one a line, to <log>/<name>.args.
    void stub(const QString& name, const std::string& body = {})
    {
        const QString file = bin + "/" + name;
        const std::string n = name.toStdString();
        // The arguments are written to a .tmp file that is then renamed, so once .args exists it
        // is complete. mv is called by its full path because PATH holds nothing but stubs.
        put_file(file, body.empty() ? "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$VEV_STUB_LOG/" + n +
                                          ".tmp\"\n/bin/mv \"$VEV_STUB_LOG/" + n + ".tmp\" \"$VEV_STUB_LOG/" + n + ".args\"\n"
                                    : body);
        ::chmod(QFile::encodeName(file).constData(), 0755);
    }

    // Waits (ctest's time-out ends a hang) for the stub's record.
    std::string args_of(const QString& name) const
    {
        // The engine may return before the program it started has written its record, so the file
        // is polled every 5 ms.
        const QString file = log + "/" + name + ".args";
        while (!QFile::exists(file))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return file_bytes(file);
    }
    // Looks once and does not wait, unlike args_of.
    bool ran(const QString& name) const { return QFile::exists(log + "/" + name + ".args"); }

    static QString copy_of(const vev::CloudItem& item)
    {
        // Repeats the engine's cache layout: a folder named by the first 20 hex digits of the
        // SHA-1 of the item's id, then the item's name. If the engine changes this layout, this
        // has to follow.
        const QByteArray key = QCryptographicHash::hash(item.id.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
        return vev::PREVIEW_CACHE_DIR() + "/" + QString::fromLatin1(key) + "/" + item.name;
    }

    vev::CloudItem video(const std::string& path, const std::string& content)
    {
        vev::CloudItem item = file_item(path, content);
        // The category is what makes the engine stream an item. file_item leaves it unset, so
        // plain items go through a preview copy.
        item.category = QStringLiteral("Video");
        return item;
    }

    std::size_t downloads() const { return second_port_requests().size(); }
    std::size_t lookups(const vev::CloudItem& item) const
    {
        // Counts lookups of the item by id, which a call makes when it has no address at hand.
        return requests_to("/v1.0/me/drive/items/" + item.id.toStdString()).size();
    }

    QString bin, log;
    std::string saved_path;
};

TEST_F(OpenItem, VideoStreamsWithTheFirstPlayerOnPath)
{
    stub("vlc");
    stub("totem");
    stub("xdg-open");
    const vev::CloudItem item = video("/film.mp4", "video bytes");

    const vev::MessageResult r = engine->open_cloud_item_locally(item);

    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(str(r.value()), "'film.mp4' videosu vlc üzerinden doğrudan bulut akışı (stream) ile açıldı.");
    // "--" ends the options, so the address cannot be taken for one. Waiting for vlc here also
    // comes before the checks that the others did not run.
    EXPECT_EQ(args_of("vlc"), "--\n" + str(item.download_url) + "\n");
    // The address goes to the player as it is, and the engine fetches no content itself.
    EXPECT_EQ(downloads(), 0u);
    EXPECT_FALSE(ran("totem"));
    EXPECT_FALSE(ran("xdg-open"));
}

TEST_F(OpenItem, VideoWithoutPlayerOpensAPreviewCopy)
{
    // With no player on PATH, the video takes the same way as a document.
    stub("xdg-open");
    const vev::CloudItem item = video("/film.mp4", "video bytes");

    const vev::MessageResult r = engine->open_cloud_item_locally(item);

    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(str(r.value()), "'film.mp4' sistem görüntüleyicisinde açıldı.");
    EXPECT_EQ(file_bytes(copy_of(item)), "video bytes");
    EXPECT_EQ(args_of("xdg-open"), str(copy_of(item)) + "\n");
}

TEST_F(OpenItem, CopyOfTheSameSizeIsReusedAnotherSizeIsReplaced)
{
    stub("xdg-open");
    // The first row shows that only the size is compared: "yeni foto" and "eski foto" are both 9
    // bytes, so the old bytes stay and are opened.
    struct Case {
        const char* what;
        std::string drive_content;
        // No value means that there is no copy, while an empty string means a copy of 0 bytes. The
        // two rows expect different results.
        std::optional<std::string> existing_copy;
        bool want_download;
    } cases[] = {
        {"photo with a copy of its size", "yeni foto", std::string("eski foto"), false},
        {"document with a copy of another size", "yeni belge içeriği", std::string("eski"), true},
        {"size 0 with an empty copy", "", std::string(), false},
        {"no copy yet", "ilk", std::nullopt, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear_log();
        // Without this, args_of would find the record of the row before and return at once.
        QFile::remove(log + "/xdg-open.args");
        const vev::CloudItem item = file_item("/o" + std::to_string(n++) + ".dat", c.drive_content);
        if (c.existing_copy)
            put_file(copy_of(item), *c.existing_copy);

        const vev::MessageResult r = engine->open_cloud_item_locally(item);

        ASSERT_TRUE(r.ok()) << str(r.error());
        EXPECT_EQ(downloads(), c.want_download ? 1u : 0u);
        // A reused copy keeps its old bytes, and a replaced one holds those of the drive.
        EXPECT_EQ(file_bytes(copy_of(item)), c.want_download ? c.drive_content : *c.existing_copy);
        EXPECT_EQ(args_of("xdg-open"), str(copy_of(item)) + "\n");
    }
}

TEST_F(OpenItem, ItemsOfTheSameNameAndSizeGetCopiesOfTheirOwn)
{
    stub("xdg-open");
    // Both files have the same name and 7 bytes, so name and size cannot tell them apart. Only the
    // id does, through the cache folder.
    const vev::CloudItem first = file_item("/A/rapor.txt", "birinci");
    const vev::CloudItem second = file_item("/B/rapor.txt", "ikinci!");
    ASSERT_TRUE(engine->open_cloud_item_locally(first).ok());
    ASSERT_TRUE(engine->open_cloud_item_locally(second).ok());
    EXPECT_NE(copy_of(first), copy_of(second));
    EXPECT_EQ(file_bytes(copy_of(first)), "birinci");
    EXPECT_EQ(file_bytes(copy_of(second)), "ikinci!");
}

TEST_F(OpenItem, AddressLookedUpWhenMissing)
{
    stub("xdg-open");
    stub("mpv");
    vev::CloudItem doc = file_item("/belge.txt", "belge");
    doc.download_url.clear();
    ASSERT_TRUE(engine->open_cloud_item_locally(doc).ok());
    EXPECT_EQ(lookups(doc), 2u);  // one here, one more inside the download
    EXPECT_EQ(file_bytes(copy_of(doc)), "belge");

    vev::CloudItem clip = video("/klip.mp4", "v");
    const std::string real_link = str(clip.download_url);
    clip.download_url.clear();
    ASSERT_TRUE(engine->open_cloud_item_locally(clip).ok());
    // The looked-up address is /download/<id> and not the /dl/exact/ form that file_item builds.
    // Cutting real_link at "/dl/" leaves the server's origin to build the expected one.
    EXPECT_EQ(args_of("mpv"), "--\n" + real_link.substr(0, real_link.rfind("/dl/")) + "/download/" + str(clip.id) + "\n");
    // Streaming needs only the one lookup, as no download follows to make its own.
    EXPECT_EQ(lookups(clip), 1u);
}

TEST_F(OpenItem, NoAddressStartsAndWritesNothing)
{
    stub("xdg-open");
    stub("mpv");
    vev::CloudItem clip = video("/klip.mp4", "v");
    clip.download_url.clear();
    // The lookup succeeds but its answer holds no download address. The second half reaches the
    // same message by another way: signed out, the lookup itself fails.
    server->add_route("GET", "/v1.0/me/drive/items/" + clip.id.toStdString(), false, [](const vev::fake::FakeRequest&) {
        return vev::fake::FakeResponse::json(200, vev_test::Json{{"id", "x"}});
    });
    vev::MessageResult r = engine->open_cloud_item_locally(clip);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()), "'klip.mp4' için erişim bağlantısı alınamadı.");

    engine->logout();
    // file_item works on the server's tree directly, so it can still be used after the logout.
    vev::CloudItem doc = file_item("/belge.txt", "belge");
    doc.download_url.clear();
    r = engine->open_cloud_item_locally(doc);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(str(r.error()), "'belge.txt' için erişim bağlantısı alınamadı.");

    // tree_of lists folders too, so not even the item's own cache folder may be created before an
    // address is known.
    EXPECT_TRUE(tree_of(vev::PREVIEW_CACHE_DIR()).isEmpty());
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(tree_of(log).isEmpty());
}

TEST_F(OpenItem, NamesThatLeaveThePreviewFolderAreRefusedButVideosStillStream)
{
    stub("xdg-open");
    // As the last part of the copy's path, ".." would lead out of the item's folder, "a/b" would
    // go a level deeper, and an empty name would mean the folder itself.
    for (const char* name : {"..", "a/b", ""}) {
        SCOPED_TRACE(name);
        vev::CloudItem doc = file_item("/x.txt", "x");
        doc.name = QString::fromUtf8(name);
        const vev::MessageResult r = engine->open_cloud_item_locally(doc);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(str(r.error()), "'" + std::string(name) + "' adı bir yerel dosya adı olarak kullanılamaz; açılmadı.");
    }
    EXPECT_TRUE(tree_of(vev::PREVIEW_CACHE_DIR()).isEmpty());
    // The name is refused before anything is fetched.
    EXPECT_EQ(downloads(), 0u);

    stub("celluloid");
    vev::CloudItem clip = video("/v.mp4", "v");
    // A streamed video gets no local file, so a name that is refused for a copy does no harm here.
    clip.name = QStringLiteral("a/b");
    const vev::MessageResult r = engine->open_cloud_item_locally(clip);
    ASSERT_TRUE(r.ok()) << str(r.error());
    EXPECT_EQ(str(r.value()), "'a/b' videosu celluloid üzerinden doğrudan bulut akışı (stream) ile açıldı.");
    EXPECT_EQ(args_of("celluloid"), "--\n" + str(clip.download_url) + "\n");
    EXPECT_FALSE(ran("xdg-open"));
}

TEST_F(OpenItem, PlayersGetWebAddressesOnly)
{
    stub("mpv");
    stub("xdg-open");
    vev::CloudItem clip = video("/v.mp4", "v");
    // A player is on PATH, yet the error is that of a download: an address that is not a web
    // address is not streamed, and the preview download then fails on it.
    clip.download_url = QStringLiteral("file:///etc/passwd");
    const vev::MessageResult r = engine->open_cloud_item_locally(clip);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(str(r.error()), StartsWith("İndirme hatası (v.mp4): "));
}

TEST_F(OpenItem, FailuresOfTheHandlerAndThePlayerReachTheCaller)
{
    const vev::CloudItem doc = file_item("/belge.txt", "belge");
    const vev::MessageResult r = engine->open_cloud_item_locally(doc);  // no xdg-open on PATH
    ASSERT_FALSE(r.ok());
    // The message names the local copy, which is made before the handler is started.
    EXPECT_THAT(str(r.error()), StartsWith("'" + str(copy_of(doc)) + "' açılamadı: "));

    // The script's interpreter does not exist, so mpv is found on PATH but cannot be started.
    stub("mpv", "#!/yok/boyle/bir/kabuk\n");
    stub("vlc");
    // A player that fails to start throws instead of giving a failed result, and vlc is not tried
    // in its place.
    EXPECT_THROW(engine->open_cloud_item_locally(video("/v.mp4", "v")), vev::LocalIoError);
    EXPECT_FALSE(ran("vlc"));
}

}  // namespace
