#include "cloud_engine/drive/remote_path.h"

#include <gtest/gtest.h>

namespace vev {
namespace {

struct PathCase {
    const char* drive_path;
    const char* address;
};

TEST(EncodeRemotePath, RootAndSegments)
{
    const PathCase cases[] = {
        {"/", "/me/drive/root"},
        {"", "/me/drive/root"},
        {"///", "/me/drive/root"},
        {"Photos", "/me/drive/root:/Photos:"},
        {"/Photos/", "/me/drive/root:/Photos:"},
        {"//a//b//", "/me/drive/root:/a//b:"},
        {"/Fotoğraflar/2024 Yaz", "/me/drive/root:/Foto%C4%9Fraflar/2024%20Yaz:"},
        {"/Belgeler/Yıllık Rapor.pdf", "/me/drive/root:/Belgeler/Y%C4%B1ll%C4%B1k%20Rapor.pdf:"},
        {"/İZMİR", "/me/drive/root:/%C4%B0ZM%C4%B0R:"},
        {"/a#b/c%d", "/me/drive/root:/a%23b/c%25d:"},  // # would end the path, % would be decoded
        {"/q?x=1&y", "/me/drive/root:/q%3Fx%3D1%26y:"},
        {"/x:y/a+b", "/me/drive/root:/x%3Ay/a%2Bb:"},
        {"/~a-b_c.d", "/me/drive/root:/~a-b_c.d:"},
        {"/a\\b", "/me/drive/root:/a%5Cb:"},
        {"/😀", "/me/drive/root:/%F0%9F%98%80:"},
        {"/a/../b", "/me/drive/root:/a/%2E%2E/b:"},  // dot segments never reach the URL as such
        {"/./x/..y/...", "/me/drive/root:/%2E/x/..y/...:"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.drive_path);
        EXPECT_EQ(encode_remote_path(QString::fromUtf8(c.drive_path)), QString::fromUtf8(c.address));
    }
}

TEST(IsSafeItemId, OnlyIdCharacters)
{
    struct Case {
        const char* id;
        bool safe;
    };
    const Case cases[] = {
        {"01BYE5RZ6QN3ZWBTUFOFD3GSPGOHDJD36K", true},
        {"D4648F06C91D9D3D!54927", true},
        {"a.b_c-d", true},
        {"...", true},
        {"", false},
        {".", false},   // dot segments would be squashed out of the URL path
        {"..", false},
        {"a/b", false},
        {"../me", false},
        {"a b", false},
        {"a%2Fb", false},
        {"a?x=1", false},
        {"a#b", false},
        {"a\nb", false},
        {"ı", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_safe_item_id(QString::fromUtf8(c.id)), c.safe);
    }
}

}  // namespace
}  // namespace vev
