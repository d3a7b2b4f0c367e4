// Thumbnail cache: which address a variant takes, the key, the 100-byte usability line, the photo
// fallback's 8 MiB limit, the cap on an answer's size and failures that leave the cache as it was.
#include "tests/download/download_test_support_p.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

#include <optional>

namespace {

using vev_test::str;

// Every test starts with an empty cache folder and a signed-out engine. The item addresses point
// at the fake's second port, so the log of that port tells a cache hit (nothing logged) from a
// fetch.
class ThumbnailCache : public vev_test::DownloadOnFake {
protected:
    void SetUp() override
    {
        DownloadOnFake::SetUp();
        // This removes the folder itself along with its files, hence the mkpath after it. A file
        // left from another test could pass for a hit.
        QDir(vev::THUMB_CACHE_DIR()).removeRecursively();
        QDir().mkpath(vev::THUMB_CACHE_DIR());
        engine->logout();  // thumbnails need no sign-in
        // Cleared last, so that a request sent during set-up or logout is not counted by
        // fetched().
        server->clear_log();
    }

    // The number in the path is the whole length of the answer and the tag is how its body begins:
    // thumb(300, "buyuk") gives 300 bytes starting with "buyuk". The tag thus shows in the cached
    // file which address was used.
    std::string thumb(int bytes, const std::string& tag) const
    {
        return server->second_origin() + "/thumb/" + std::to_string(bytes) + "/" + tag;
    }

    static QString cache_path(const char* key) { return vev::THUMB_CACHE_DIR() + "/" + key + ".jpg"; }
    // Works the key out apart from the engine: the suffix joins the id before hashing, and 20 of
    // the 40 hex digits are kept. The two variants of one item therefore never share a file name
    // here.
    static QString cache_path_of(const QString& id, bool large)
    {
        const QByteArray hex =
            QCryptographicHash::hash((id + (large ? "_L" : "_S")).toUtf8(), QCryptographicHash::Sha1).toHex();
        return vev::THUMB_CACHE_DIR() + "/" + QString::fromLatin1(hex.left(20)) + ".jpg";
    }

    // Keeps the order of arrival and drops the host, so a test can compare the whole list at once
    // and notice an extra request.
    std::vector<std::string> fetched() const
    {
        std::vector<std::string> out;
        for (const auto& r : second_port_requests())
            out.push_back(r.path);
        return out;
    }
};

TEST_F(ThumbnailCache, KeyIsTheFirst20HexOfTheIdsDigest)
{
    vev::CloudItem item;
    item.id = QStringLiteral("öğe!1");
    item.thumb_large_url = QString::fromStdString(thumb(300, "buyuk"));
    item.thumb_small_url = QString::fromStdString(thumb(200, "kucuk"));

    // Both variants are fetched before either file is read, which shows that the second does not
    // overwrite the first.
    const auto large = engine->fetch_thumbnail_cached(item, true);
    const auto small = engine->fetch_thumbnail_cached(item, false);

    // SHA-1 of the UTF-8 bytes of "öğe!1_L" and "öğe!1_S".
    EXPECT_EQ(large, cache_path("b2bff013c663c2aa25f5"));
    EXPECT_EQ(small, cache_path("9b23967fca095b9a8873"));
    EXPECT_EQ(file_bytes(*large).substr(0, 5), "buyuk");
    EXPECT_EQ(file_bytes(*small).substr(0, 5), "kucuk");
    EXPECT_EQ(file_bytes(*large).size(), 300u);
}

TEST_F(ThumbnailCache, VariantChoosesItsAddressAndPhotosFallBackBelow8MiB)
{
    // The size is what the item claims, not what is sent: the fake answers 150 bytes in every row.
    // 8 * 1024 * 1024 is 8388608, so a photo of 8388607 bytes still takes its file and one byte
    // more gets nothing.
    struct Case {
        const char* what;
        bool large;
        const char* small_tag;  // "" : no address
        const char* large_tag;
        const char* category;
        qint64 size;
        bool has_download_url;
        std::optional<std::string> want_tag;  // nullopt: nothing comes back, nothing is asked
    } cases[] = {
        {"large: the large address", true, "s", "l", "Fotoğraf", 10, true, "l"},
        {"large: no fall back to small, a photo takes its file", true, "s", "", "Fotoğraf", 10, true, "dl"},
        {"large: a video without large gets nothing", true, "s", "", "Video", 10, true, std::nullopt},
        {"small: the small address", false, "s", "l", "Video", 10, false, "s"},
        {"small: the large address when small is empty", false, "", "l", "Video", 10, false, "l"},
        {"photo of 8388607 bytes: its file", true, "", "", "Fotoğraf", 8388607, true, "dl"},
        {"photo of 8388608 bytes: nothing", true, "", "", "Fotoğraf", 8388608, true, std::nullopt},
        {"photo without any address", true, "", "", "Fotoğraf", 10, false, std::nullopt},
        {"a document never falls back", true, "", "", "Belge", 10, true, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear_log();
        vev::CloudItem item;
        // A new id for each row means a new key. With a shared id, the 150-byte file of one row
        // would be a hit for the next and no request would be seen.
        item.id = QStringLiteral("ITEM") + QString::number(n++);
        item.category = QString::fromUtf8(c.category);
        item.size = c.size;
        // Tests the first character, so "" leaves the address unset rather than pointing at a path
        // with an empty tag.
        if (*c.small_tag)
            item.thumb_small_url = QString::fromStdString(thumb(150, c.small_tag));
        if (*c.large_tag)
            item.thumb_large_url = QString::fromStdString(thumb(150, c.large_tag));
        if (c.has_download_url)
            item.download_url = QString::fromStdString(thumb(150, "dl"));

        const auto got = engine->fetch_thumbnail_cached(item, c.large);

        if (!c.want_tag) {
            EXPECT_FALSE(got.has_value());
            EXPECT_TRUE(fetched().empty());
            EXPECT_FALSE(QFile::exists(cache_path_of(item.id, c.large)));
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, cache_path_of(item.id, c.large));  // the key follows the variant asked for
        // One path in the list also proves that no other address was tried first.
        EXPECT_EQ(fetched(), std::vector<std::string>{"/thumb/150/" + *c.want_tag});
        EXPECT_EQ(file_bytes(*got).substr(0, c.want_tag->size()), *c.want_tag);
    }
}

TEST_F(ThumbnailCache, FilesOfMoreThan100BytesAreHitsOthersAreFetchedAgain)
{
    vev::CloudItem item;
    item.id = QStringLiteral("abc");
    item.thumb_large_url = QString::fromStdString(thumb(50, "küçük"));
    const QString path = cache_path("eb0ba92225538ca07a4a");

    // One byte over the line, so this is a hit. The fake never sends a run of "k", so finding it
    // afterwards shows that the file was not rewritten.
    put_file(path, std::string(101, 'k'));
    EXPECT_EQ(engine->fetch_thumbnail_cached(item), path);
    EXPECT_TRUE(fetched().empty());
    EXPECT_EQ(file_bytes(path), std::string(101, 'k'));

    // Exactly 100 bytes is not enough: the file exists but is replaced.
    put_file(path, std::string(100, 'k'));
    EXPECT_EQ(engine->fetch_thumbnail_cached(item), path);
    ASSERT_EQ(fetched().size(), 1u);
    // A 50-byte answer is kept and handed out, and fetched again next time.
    EXPECT_EQ(file_bytes(path).size(), 50u);
    // The 50 bytes now on disk are under the line too. The log is not cleared in between, so the
    // count goes from 1 to 2.
    EXPECT_EQ(engine->fetch_thumbnail_cached(item), path);
    EXPECT_EQ(fetched().size(), 2u);
}

TEST_F(ThumbnailCache, FailuresGiveNothingAndLeaveTheCacheFile)
{
    vev::CloudItem item;
    item.id = QStringLiteral("hata");
    item.thumb_large_url = QString::fromStdString(thumb(300, "x"));
    // The calls below name no variant and are expected to use the large one's key.
    const QString path = cache_path_of(item.id, true);
    // Four bytes are far below the usability line, so each call must go to the network, and the
    // text is easy to recognise if it survives.
    put_file(path, "eski");

    vev::fake::FaultRule rule;
    rule.path = "/thumb/300/x";
    rule.fault = vev::fake::FakeFault::http(500);
    server->add_fault(rule);
    EXPECT_FALSE(engine->fetch_thumbnail_cached(item).has_value());
    // The next rule has the same path, so the 500 has to go first for the cut-off answer to be the
    // one tested.
    server->clear_faults();
    rule.fault = vev::fake::FakeFault::cut_short();
    server->add_fault(rule);
    EXPECT_FALSE(engine->fetch_thumbnail_cached(item).has_value());
    EXPECT_EQ(file_bytes(path), "eski");

    // An answer past the cap is dropped whole.
    item.thumb_large_url = QString::fromStdString(thumb(8388609, "iri"));
    // 8388609 is 8 MiB plus one byte. The fault still set matches another path, so the size alone
    // makes this fail.
    EXPECT_FALSE(engine->fetch_thumbnail_cached(item).has_value());
    EXPECT_EQ(file_bytes(path), "eski");
    // The old file is the sole entry, so no partial or temporary file stays behind after the three
    // failures.
    EXPECT_EQ(tree_of(vev::THUMB_CACHE_DIR()), QStringList{QFileInfo(path).fileName()});

    // The cut-off rule still covers /thumb/300/x and would spoil the successful fetch below.
    server->clear_faults();
    item.thumb_large_url = QString::fromStdString(thumb(300, "x"));
    EXPECT_EQ(engine->fetch_thumbnail_cached(item), path);
    EXPECT_EQ(file_bytes(path).size(), 300u);
}

TEST_F(ThumbnailCache, RequestCarriesOnlyTheUserAgentAndFollowsRedirects)
{
    // Set-up logged out. With a token at hand, the missing Authorization header below means that
    // it was held back, not that there was none.
    sign_in(vev_test::Json{{"access_token", "fake-access-token"}, {"refresh_token", "r"}, {"expires_in", 3600}});
    const vev::CloudItem file = file_item("/foto.jpg", std::string(4000, 'F'), "redirect/2/exact");
    vev::CloudItem item = file;
    // As a photo of 4000 bytes the item may fall back to its download address, which here
    // redirects twice.
    item.category = QStringLiteral("Fotoğraf");
    // Drops what the sign-in logged, so the check for Graph requests covers the thumbnail call
    // alone.
    server->clear_log();

    const auto got = engine->fetch_thumbnail_cached(item);

    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(file_bytes(*got), std::string(4000, 'F'));
    const auto sent = second_port_requests();
    // Two redirects and the final answer; the headers are checked on all three hops.
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.header("User-Agent").value_or(""), "Rer-Uduru/1.0");
        EXPECT_FALSE(r.header("Authorization").has_value());
    }
    EXPECT_TRUE(graph_requests().empty());
}

}  // namespace
