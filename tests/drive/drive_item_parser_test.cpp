/*
 * Turns JSON texts into CloudItem values through parse_drive_item and checks the members, mostly
 * with tables of small inputs. Absent members and most nulls give defaults, while a value of the
 * wrong kind throws DriveItemError. Unreadable time texts are the exception: they do not throw but
 * leave the time at 0.0. The parent folder is passed in by the caller, and the item's path is
 * built from it and the name. The last test calls the time helpers directly.
 */
#include "cloud_engine/drive/drive_item_parser.h"
#include "cloud_engine/drive/graph_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vev {
namespace {

using Json = nlohmann::ordered_json;

// The text is read by the JSON library first, so malformed JSON would fail there and not as a
// DriveItemError. Inputs must be valid JSON for a test to reach the item parser.
CloudItem parse(const char* json, const QString& parent = QStringLiteral("/"))
{
    return parse_drive_item(Json::parse(json), parent);
}

TEST(ParseDriveItem, FullGraphItem)
{
    const CloudItem item = parse(R"({
        "@microsoft.graph.downloadUrl": "https://dl.example/x?tempauth=abc",
        "createdDateTime": "2024-04-30T08:00:00Z",
        "id": "D4648F06C91D9D3D!54927",
        "lastModifiedDateTime": "2024-05-01T12:34:56.123Z",
        "name": "Tatil Fotoğrafı.JPG",
        "size": 2457600,
        "webUrl": "https://onedrive.example/redir?resid=D4648F06C91D9D3D!54927",
        "file": {"mimeType": "image/jpeg", "hashes": {"sha1Hash": "AB"}},
        "image": {"height": 3000, "width": 4000},
        "photo": {"takenDateTime": "2024-04-30T07:00:00Z"},
        "thumbnails": [{"id": "0",
                        "large": {"height": 600, "url": "https://t/large", "width": 800},
                        "medium": {"height": 132, "url": "https://t/medium", "width": 176},
                        "small": {"height": 72, "url": "https://t/small", "width": 96}}]
    })", QStringLiteral("/Resimler"));

    // The small address comes from "medium", not from "small", and the time from
    // lastModifiedDateTime, not from the creation or photo time. The whole item is compared, so a
    // new CloudItem member that the parser fills must be added here if it takes part in the
    // comparison.
    const CloudItem expected{
        .id = "D4648F06C91D9D3D!54927",
        .name = "Tatil Fotoğrafı.JPG",
        .path = "/Resimler/Tatil Fotoğrafı.JPG",
        .is_folder = false,
        .size = 2457600,
        .modified_str = "2024-05-01 12:34",
        .modified_ts = 1714566896.123,
        .category = "Fotoğraf",
        .mime_type = "image/jpeg",
        .download_url = "https://dl.example/x?tempauth=abc",
        .web_url = "https://onedrive.example/redir?resid=D4648F06C91D9D3D!54927",
        .thumb_small_url = "https://t/medium",
        .thumb_large_url = "https://t/large",
        .width = 4000,
        .height = 3000,
        .duration_ms = 0,
        .child_count = 0,
    };
    EXPECT_EQ(item, expected);
}

TEST(ParseDriveItem, MissingMembersGiveDefaults)
{
    // With no name, the path is the parent "/" with nothing after it.
    const CloudItem item = parse("{}");
    EXPECT_EQ(item, (CloudItem{.id = "", .name = "", .path = "/", .is_folder = false}));

    // null reads as absent
    const CloudItem nulls =
        parse(R"({"id": null, "name": "a.txt", "size": null, "lastModifiedDateTime": null, "file": null,
                  "video": null, "thumbnails": [null]})");
    // A null inside the thumbnails array is accepted as well; it simply gives no addresses.
    EXPECT_EQ(nulls, (CloudItem{.id = "", .name = "a.txt", .path = "/a.txt", .is_folder = false, .category = "Belge"}));
}

TEST(ParseDriveItem, PathFromParent)
{
    struct Case {
        const char* parent;
        const char* path;
    };
    // Slashes at the end of the parent are dropped, then "/" and the name are added. "//" shrinks
    // to nothing and gives "/rapor.pdf", just as "" does, while the double slash inside "/a//b"
    // stays.
    const Case cases[] = {
        {"/", "/rapor.pdf"},
        {"/Belgeler", "/Belgeler/rapor.pdf"},
        {"/Belgeler/", "/Belgeler/rapor.pdf"},
        {"/Belgeler///", "/Belgeler/rapor.pdf"},
        {"//", "/rapor.pdf"},
        {"", "/rapor.pdf"},
        {"Belgeler", "Belgeler/rapor.pdf"},  // the parent is not otherwise changed
        {"/a//b", "/a//b/rapor.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        EXPECT_EQ(parse(R"({"name": "rapor.pdf"})", QString::fromUtf8(c.parent)).path, QString::fromUtf8(c.path));
    }
}

// The presence of the key decides, even when its value is null or false; elsewhere null reads as
// absent. The name ends in .jpg to show that a folder does not get its category from the
// extension.
TEST(ParseDriveItem, FolderMemberOfAnyValue)
{
    struct Case {
        const char* json;
        qint64 child_count;
    };
    const Case cases[] = {
        {R"({"name": "Resimler.jpg", "folder": {}})", 0},
        {R"({"name": "Resimler.jpg", "folder": {"childCount": 3}})", 3},
        {R"({"name": "Resimler.jpg", "folder": {"childCount": 7.9, "view": {"sortBy": "name"}}})", 7},
        {R"({"name": "Resimler.jpg", "folder": null})", 0},
        {R"({"name": "Resimler.jpg", "folder": true})", 0},
        {R"({"name": "Resimler.jpg", "folder": false})", 0},
        {R"({"name": "Resimler.jpg", "folder": 5})", 0},
        {R"({"name": "Resimler.jpg", "folder": []})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const CloudItem item = parse(c.json);
        EXPECT_TRUE(item.is_folder);
        EXPECT_EQ(item.category, QStringLiteral("Klasör"));
        EXPECT_EQ(item.child_count, c.child_count);
    }
    // The counterpart: without the "folder" key the item is a file.
    EXPECT_FALSE(parse(R"({"name": "x", "file": {}})").is_folder);
}

TEST(ParseDriveItem, ModificationTime)
{
    struct Case {
        const char* text;
        const char* shown;
        double ts;
    };
    // The display text is cut from the input and keeps its own clock, while the time is moved to
    // UTC. For "15:34:56+03:00", 15:34 is shown, but three hours are taken off and the time is
    // that of 12:34:56Z. For "09:04:56-03:30", three and a half hours are added, giving the same
    // instant. Without seconds the value is 56 lower.
    const Case cases[] = {
        {"2024-05-01T12:34:56Z", "2024-05-01 12:34", 1714566896.0},
        {"2024-05-01T12:34:56.123Z", "2024-05-01 12:34", 1714566896.123},
        {"2024-05-01T12:34:56.1234567Z", "2024-05-01 12:34", 1714566896.123456},  // beyond µs dropped
        {"2024-05-01T12:34:56.5Z", "2024-05-01 12:34", 1714566896.5},
        {"2024-05-01T15:34:56+03:00", "2024-05-01 15:34", 1714566896.0},
        {"2024-05-01T15:34:56+0300", "2024-05-01 15:34", 1714566896.0},
        {"2024-05-01T09:04:56-03:30", "2024-05-01 09:04", 1714566896.0},
        {"2024-05-01T12:34Z", "2024-05-01 12:34", 1714566840.0},
        {"1969-12-31T23:59:59Z", "1969-12-31 23:59", -1.0},
        {"2000-02-29T00:00:00Z", "2000-02-29 00:00", 951782400.0},
        {"0001-01-01T00:00:00Z", "0001-01-01 00:00", -62135596800.0},
        // unreadable: the first 16 characters stay, the time is 0.0
        {"2023-02-29T00:00:00Z", "2023-02-29 00:00", 0.0},
        {"2024-13-01T00:00:00Z", "2024-13-01 00:00", 0.0},
        {"2024-05-01T24:00:00Z", "2024-05-01 24:00", 0.0},
        {"2024-05-01T12:34:56.Z", "2024-05-01 12:34", 0.0},
        {"2024-05-01T12:34:56+25:00", "2024-05-01 12:34", 0.0},
        {"2024-05-01T12:34:56ZZ", "2024-05-01 12:34", 0.0},
        {"2024-05-01 12:34:56Z", "2024-05-01 12:34", 0.0},
        {"dün öğleden sonra saat üçte", "dün öğleden sonr", 0.0},
        {"Tuesday", " uesday", 0.0},  // every "T" of the display text becomes a blank
        {"", "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Building the object in code puts each text in as it stands, with no JSON escaping.
        Json j = Json::object();
        j["name"] = "a";
        j["lastModifiedDateTime"] = c.text;
        const CloudItem item = parse_drive_item(j);
        EXPECT_EQ(item.modified_str, QString::fromUtf8(c.shown));
        // Compared exactly, without a tolerance. The seven digits .1234567 must be cut to .123456;
        // rounding to .123457 would fail.
        EXPECT_EQ(item.modified_ts, c.ts);
    }
}

// A text without an offset is the computer's local time.
TEST(ParseDriveItem, TimeWithoutOffsetIsLocal)
{
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "TRT-3", 1);  // POSIX form: three hours east of UTC, no summer time
    // Makes the C library take up the changed variable before the text is parsed.
    tzset();
    const CloudItem item = parse(R"({"name": "a", "lastModifiedDateTime": "2024-05-01T15:34:56.25"})");
    // An unset TZ means the system's own zone, while an empty one is a setting of its own, so the
    // two are restored differently.
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    // Needed again after the restore, or later tests in this process could still run three hours
    // off.
    tzset();
    EXPECT_EQ(item.modified_str, QStringLiteral("2024-05-01 15:34"));
    // 15:34:56.25 at three hours east is 12:34:56.25 UTC.
    EXPECT_EQ(item.modified_ts, 1714566896.25);
}

TEST(ParseDriveItem, Thumbnails)
{
    struct Case {
        const char* thumbnails;
        const char* small_url;
        const char* large_url;
    };
    // The small address tries medium, then small; the large one tries large, then medium, then
    // small. An empty or missing url counts as no picture, so the search goes on. The small
    // address never takes "large": a lone "L" leaves it empty. When the array holds several sets,
    // the first is used.
    const Case cases[] = {
        {R"([{"small": {"url": "S"}}])", "S", "S"},
        {R"([{"large": {"url": "L"}}])", "", "L"},
        {R"([{"medium": {"url": "M"}, "small": {"url": "S"}}])", "M", "M"},
        {R"([{"medium": {"url": ""}, "small": {"url": "S"}, "large": {"url": ""}}])", "S", "S"},
        {R"([{"medium": {}, "small": {"url": "S"}, "large": {"url": "L"}}])", "S", "L"},
        {R"([{"medium": {"width": 10}, "small": {"url": "S"}}])", "S", "S"},
        {R"([{"small": {"url": "first"}}, {"small": {"url": "second"}}])", "first", "first"},
        {R"([{}])", "", ""},
        {R"([])", "", ""},
        {R"({"small": {"url": "S"}})", "", ""},  // not an array: not used
        {R"("S")", "", ""},
        {R"(null)", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbnails);
        Json j = Json::object();
        j["name"] = "a.png";
        j["thumbnails"] = Json::parse(c.thumbnails);
        const CloudItem item = parse_drive_item(j);
        EXPECT_EQ(item.thumb_small_url, QString::fromUtf8(c.small_url));
        EXPECT_EQ(item.thumb_large_url, QString::fromUtf8(c.large_url));
    }
}

TEST(ParseDriveItem, MediaFacets)
{
    struct Case {
        const char* json;
        qint64 width;
        qint64 height;
        qint64 duration_ms;
    };
    // For width and height, image goes before video whatever the order of the keys, and an empty
    // or null image lets video or photo supply them. The duration comes from video even when image
    // gives the size: the row with 100 ms still has 7 by 8. Fractions are cut toward zero, so
    // -1080.9 becomes -1080 and not -1081.
    const Case cases[] = {
        {R"({"image": {"width": 4000, "height": 3000}, "video": {"width": 1, "height": 2}})", 4000, 3000, 0},
        {R"({"image": {}, "video": {"width": 1920, "height": 1080, "duration": 61234}})", 1920, 1080, 61234},
        {R"({"image": null, "photo": {"width": 10, "height": 20}})", 10, 20, 0},
        {R"({"photo": {"height": 20}})", 0, 20, 0},
        {R"({"video": {"width": 1920.9, "height": -1080.9, "duration": 1500.99}})", 1920, -1080, 1500},
        {R"({"image": {}, "video": {}, "photo": {}})", 0, 0, 0},
        {R"({"image": {"width": 5}, "video": {}})", 5, 0, 0},
        {R"({"video": {"duration": 100}, "image": {"width": 7, "height": 8}})", 7, 8, 100},
        {R"({})", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const CloudItem item = parse(c.json);
        EXPECT_EQ(item.width, c.width);
        EXPECT_EQ(item.height, c.height);
        EXPECT_EQ(item.duration_ms, c.duration_ms);
    }
}

TEST(ParseDriveItem, IntegersAndTexts)
{
    // 5 * 1024^4 bytes, too large for 32 bits, and shown in units of 1024.
    const CloudItem big = parse(R"({"size": 5497558138880, "name": "yedek.vhd"})");
    EXPECT_EQ(big.size, 5497558138880);
    EXPECT_EQ(big.size_human(), QStringLiteral("5.00 TB"));
    EXPECT_EQ(parse(R"({"size": 12.99})").size, 12);
    EXPECT_EQ(parse(R"({"size": -0.5})").size, 0);
    // The largest signed 64-bit value has to be read as an integer. Through a double it would
    // round up to 2^63, which no longer fits.
    EXPECT_EQ(parse(R"({"size": 9223372036854775807})").size, INT64_MAX);

    const CloudItem mime = parse(R"({"name": "a.bin", "file": {"mimeType": "application/octet-stream"}})");
    EXPECT_EQ(mime.mime_type, QStringLiteral("application/octet-stream"));
    // A file member without a mimeType is no error; the text stays empty.
    EXPECT_EQ(parse(R"({"file": {}})").mime_type, QString());
}

// Wrong kinds fail the parse, and the failure never quotes the value.
TEST(ParseDriveItem, WrongKindsFail)
{
    // Besides wrong types, this covers numbers outside the signed 64-bit range: 1e300 and 2^64 -
    // 1. The last two rows show that a bad video fails the parse even though image already gives a
    // width.
    const char* cases[] = {
        R"([])",
        R"("gizli-değer")",
        R"({"size": "gizli-değer"})",
        R"({"size": true})",
        R"({"size": 1e300})",
        R"({"size": 18446744073709551615})",
        R"({"name": 5})",
        R"({"id": {"v": "gizli-değer"}})",
        R"({"webUrl": ["gizli-değer"]})",
        R"({"lastModifiedDateTime": 20240501})",
        R"({"file": "gizli-değer"})",
        R"({"file": {"mimeType": 3}})",
        R"({"folder": {"childCount": "gizli-değer"}})",
        R"({"thumbnails": ["gizli-değer"]})",
        R"({"thumbnails": [{"small": "gizli-değer"}]})",
        R"({"thumbnails": [{"small": {"url": 1}}]})",
        R"({"image": "gizli-değer"})",
        R"({"image": {"width": "gizli-değer"}})",
        R"({"video": {"duration": "gizli-değer"}, "image": {"width": 1}})",
        R"({"video": 5, "image": {"width": 1}})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        // A normal return is recorded as a failure and the loop goes on. An exception of an
        // unrelated type is not caught here, so it fails the test as well.
        try {
            parse(json);
            ADD_FAILURE() << "parsed";
        } catch (const DriveItemError& e) {
            // The texts hold "gizli" as a marker, so a message that quotes the value is found. For
            // rows without the marker, the throw itself is what counts.
            EXPECT_EQ(std::string(e.what()).find("gizli"), std::string::npos);
        }
    }
}

TEST(GraphTime, DisplayCutsCharactersNotUnits)
{
    // An emoji takes two UTF-16 units, so 16 characters come to 32 units. Cutting at 16 units
    // would keep just eight of them.
    EXPECT_EQ(graph_time_display(QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀")).size(), 32);
    // Exactly 16 characters: nothing is cut and only the "T" changes.
    EXPECT_EQ(graph_time_display(QStringLiteral("2024-05-01T12:34")), QStringLiteral("2024-05-01 12:34"));
    // A date alone is not a time. The helper reports that as no value, which lets a caller tell it
    // from a real 0.0, the start of 1970.
    EXPECT_FALSE(parse_graph_time(QStringLiteral("2024-05-01")).has_value());
}

}  // namespace
}  // namespace vev
