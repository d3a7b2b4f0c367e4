#include "cloud_engine/drive/file_category.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <string>

namespace vev {
namespace {

struct CategoryCase {
    const char* name;
    bool is_folder;
    const char* category;
};

const CategoryCase kCategoryCases[] = {
    {"IMG_0001.JPG", false, "Fotoğraf"},
    {"photo.JPG", false, "Fotoğraf"},
    {"ANİMASYON.GIF", false, "Fotoğraf"},
    {"çizim.Svg", false, "Fotoğraf"},
    {"tatil.MOV", false, "Video"},
    {"klip.3gp", false, "Video"},
    {"şarkı.FLAC", false, "Ses"},
    {"notlar.md", false, "Belge"},
    {"BÜTÇE.XLSX", false, "Belge"},
    {"dosyalar.tar.gz", false, "Arşiv"},
    {"ARŞİV.ZIP", false, "Arşiv"},
    {"paket.deb", false, "Arşiv"},
    {"yedek.7Z", false, "Arşiv"},
    {"rapor.pdf.bak", false, "Dosya"},  // only the last extension counts
    {".bashrc", false, "Dosya"},
    {".jpg", false, "Dosya"},  // the dot is the first character
    {"a.", false, "Dosya"},    // the dot is the last character
    {"README", false, "Dosya"},
    {"", false, "Dosya"},
    {"..jpg", false, "Fotoğraf"},  // last dot is not the first character
    {"/home/kullanıcı/Resimler/Deniz.PNG", false, "Fotoğraf"},
    {"arsiv.v2/README", false, "Dosya"},  // a dot in a folder name is no extension
    {"Belgeler/.gizli", false, "Dosya"},
    {"Resimler.jpg", true, "Klasör"},
    {"", true, "Klasör"},
};

TEST(FileCategory, ClassifiesByLastExtension)
{
    for (const CategoryCase& c : kCategoryCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_file_category(QString::fromUtf8(c.name), c.is_folder), QString::fromUtf8(c.category));
    }
    EXPECT_EQ(classify_file_category(QStringLiteral("x.mp3")), QStringLiteral("Ses"));  // is_folder defaults to false
}

TEST(FileCategory, ExtensionSetsAreLowerCaseDottedAndDisjoint)
{
    EXPECT_EQ(PHOTO_EXTENSIONS.size(), 9u);
    EXPECT_EQ(VIDEO_EXTENSIONS.size(), 11u);
    EXPECT_EQ(AUDIO_EXTENSIONS.size(), 6u);
    EXPECT_EQ(DOC_EXTENSIONS.size(), 12u);
    std::set<std::string> seen;
    auto check = [&](const auto& set) {
        for (std::string_view ext : set) {
            SCOPED_TRACE(std::string(ext));
            EXPECT_EQ(ext.front(), '.');
            const QString q = QString::fromLatin1(ext.data(), int(ext.size()));
            EXPECT_EQ(q, q.toLower());
            EXPECT_TRUE(set.contains(q));
            EXPECT_TRUE(seen.insert(std::string(ext)).second) << "in two sets";
        }
    };
    check(PHOTO_EXTENSIONS);
    check(VIDEO_EXTENSIONS);
    check(AUDIO_EXTENSIONS);
    check(DOC_EXTENSIONS);
    EXPECT_FALSE(PHOTO_EXTENSIONS.contains(QStringLiteral(".JPG")));  // callers lower-case first
}

}  // namespace
}  // namespace vev
