/*
 * Fills a fake drive with a fixed set of sample files and builds the addresses of their
 * thumbnails. One Seeder serves the whole run: it adds each file to the tree and, for photos and
 * videos, attaches facets and a thumbnail set to the stored item in place. Times come from a
 * counter shared by all files and sizes are fixed or computed, so the result depends on the order
 * of the calls and not on a clock or random numbers.
 */
#include "tests/fakes/fake_demo_seed.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace vev::fake {

namespace {

using Json = nlohmann::ordered_json;

// The width is a minimum: 7 at width 4 gives 0007, while a longer number, or width 0, leaves the
// digits as they are.
std::string padded(std::uint64_t value, int width)
{
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, end);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

// A spread of times over 2023 and 2024, the same for the same n.
std::string stamp(int n)
{
    // The day never passes 28, so the date exists in every month. For n = 13 this gives
    // 2024-02-08T09:49:17Z. The pattern repeats after 120 values, so times are not unique in a
    // larger drive.
    const auto u = static_cast<std::uint64_t>(n);
    return padded(2023 + (u / 12) % 2, 4) + "-" + padded(1 + u % 12, 2) + "-" + padded(1 + (u * 7) % 28, 2) + "T" +
           padded(8 + u % 12, 2) + ":" + padded((u * 13) % 60, 2) + ":" + padded((u * 29) % 60, 2) + "Z";
}

// The tree guesses a few types from the name; the others are set here as OneDrive reports them.
std::string mime_of(std::string_view name)
{
    // The match is case-sensitive. A name without a dot, or with another ending, gives an empty
    // string, which makes file() keep the tree's type.
    const std::size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (ext == "docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (ext == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (ext == "pptx") return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    if (ext == "zip") return "application/zip";
    if (ext == "mov") return "video/quicktime";
    if (ext == "mp3") return "audio/mpeg";
    return {};
}

class Seeder {
public:
    Seeder(FakeDriveTree& drive, std::string_view thumbnail_origin) : drive_(drive), origin_(thumbnail_origin) {}

    FakeItem& file(const std::string& path, std::uint64_t size)
    {
        // The id comes straight from the add, so the lookup finds the item and needs no null
        // check. Each call uses up one time, so a file inserted in the middle shifts the times of
        // all files after it.
        FakeItem& item = *drive_.find_by_id(drive_.add_file_of_size(path, size, stamp(next_stamp_++)));
        if (std::string mime = mime_of(item.name); !mime.empty())
            item.mime_type = std::move(mime);
        return item;
    }

    void text_file(const std::string& path, std::string content)
    {
        drive_.add_file(path, std::move(content), stamp(next_stamp_++));
    }

    // camera_model has to be given whenever camera_make is, since only camera_make is tested.
    // Without them the item gets the image facet alone, as the screenshots do.
    void photo(const std::string& path, std::uint64_t size, int width, int height, const char* camera_make = nullptr,
               const char* camera_model = nullptr)
    {
        FakeItem& item = file(path, size);
        item.facets["image"] = Json{{"height", height}, {"width", width}};
        if (camera_make) {
            Json photo;
            photo["cameraMake"] = camera_make;
            photo["cameraModel"] = camera_model;
            photo["takenDateTime"] = item.modified;
            item.facets["photo"] = photo;
        }
        item.thumbnail_set = thumbnails(item.id, width, height);
    }

    void video(const std::string& path, std::uint64_t size, int width, int height, std::int64_t duration_ms)
    {
        FakeItem& item = file(path, size);
        Json video;
        // Bits per second from bytes and milliseconds, multiplied first to keep precision:
        // 48234496 bytes over 95000 ms give 4061852. duration_ms must be above zero.
        video["bitrate"] = static_cast<std::int64_t>(size * 8 * 1000 / static_cast<std::uint64_t>(duration_ms));
        video["duration"] = duration_ms;
        video["height"] = height;
        video["width"] = width;
        item.facets["video"] = video;
        item.thumbnail_set = thumbnails(item.id, width, height);
    }

private:
    // Graph's sizes: the longer side 96 (small), 176 (medium) and 800 (large) pixels.
    Json thumbnails(const std::string& id, int width, int height) const
    {
        struct Size {
            const char* name;
            int edge;
            std::uint64_t bytes;
        };
        Json set;
        set["id"] = "0";
        for (const Size& size : {Size{"large", 800, 49152}, Size{"medium", 176, 6144}, Size{"small", 96, 2048}}) {
            // The longer side becomes the edge and the other follows, rounded down: 6000 x 4000 at
            // edge 96 gives 96 x 64, and 1080 x 1920 gives 54 x 96. The product comes first
            // because 4000 / 6000 alone would be 0 in integers.
            const bool wide = width >= height;
            const int w = wide ? size.edge : size.edge * width / height;
            const int h = wide ? size.edge * height / width : size.edge;
            set[size.name] = Json{{"height", h}, {"url", demo_thumbnail_url(origin_, id, size.name, size.bytes)}, {"width", w}};
        }
        return set;
    }

    FakeDriveTree& drive_;
    std::string origin_;
    int next_stamp_ = 0;
};

void seed_documents(Seeder& s)
{
    s.text_file("/Belgeler/Toplantı notları.txt",
                "Haftalık toplantı\n- Çeyrek hedefleri gözden geçirildi.\n- Yeni şube açılışı için bütçe istendi.\n"
                "- Bir sonraki toplantı: Perşembe 10:00.\n");
    // An empty string still counts as stored content, so no bytes are generated for this item.
    s.text_file("/Belgeler/Boş dosya.txt", "");
    s.file("/Belgeler/Bütçe 2024.xlsx", 48213);
    s.file("/Belgeler/Özgeçmiş.pdf", 182340);
    s.file("/Belgeler/Sözleşme taslağı.docx", 1250004);
    s.file("/Belgeler/Çeyrek sonuçları sunumu.pptx", 14680064);
    s.file("/Belgeler/Yedek arşivi.zip", 67108864);
    for (int month = 1; month <= 6; ++month)
        s.file("/Belgeler/Faturalar/Fatura 2024-" + padded(static_cast<std::uint64_t>(month), 2) + ".pdf",
               60000 + static_cast<std::uint64_t>(month) * 1731);

    const std::string big(kDemoBigFolder);
    for (int i = 1; i <= kDemoBigFolderItems; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        // 7919 shares no factor with 900000, so all these sizes differ: item 1 has 27919 bytes,
        // and item 114 wraps round to 22766. Each add scans the names already in the folder, so
        // the work grows with the square of kDemoBigFolderItems.
        s.file(big + "/Tarama " + padded(u, 4) + ".pdf", 20000 + (u * 7919) % 900000);
    }
}

void seed_media(Seeder& s)
{
    const std::string trip = "/Fotoğraflar/Tatil 2023 – Kapadokya/";
    for (int i = 1; i <= 16; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        s.photo(trip + "IMG_" + padded(2300 + u, 4) + ".jpg", 2400000 + u * 97531, 4032, 3024, "Apple", "iPhone 13");
    }
    s.video(trip + "Balon turu.mp4", 48234496, 1920, 1080, 95000);
    s.video(trip + "Peri bacaları.mov", 31457280, 1080, 1920, 42000);

    const std::string party = "/Fotoğraflar/Doğum Günü/";
    for (int i = 1; i <= 10; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        s.photo(party + "DSC_" + padded(u, 4) + ".jpg", 3100000 + u * 45678, 6000, 4000, "Nikon", "D7500");
    }
    s.video(party + "Pasta kesimi.mp4", 22020096, 1920, 1080, 61000);
    s.video(party + "İyi ki doğdun şarkısı.mp4", 15728640, 1280, 720, 48000);
    s.video(party + "Hediyeler.mp4", 9437184, 1280, 720, 27000);

    for (int i = 1; i <= 8; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        s.photo("/Fotoğraflar/Ekran Görüntüleri/Ekran görüntüsü " + padded(u, 2) + ".png", 180000 + u * 3517, 1920, 1080);
    }
    s.photo("/Fotoğraflar/Gün batımı.jpg", 2876543, 4032, 3024, "Samsung", "SM-G991B");
    s.photo("/Fotoğraflar/Aile portresi.jpg", 3456789, 3024, 4032, "Canon", "EOS 80D");
    s.photo("/Fotoğraflar/Boğaz manzarası.jpg", 2987654, 4032, 3024, "Apple", "iPhone 13");
    s.photo("/Fotoğraflar/Kar yağışı.jpg", 2198765, 4032, 3024, "Apple", "iPhone 13");

    s.video("/Videolar/Düğün klibi.mp4", 157286400, 3840, 2160, 245000);
    s.video("/Videolar/Sunum kaydı.mov", 73400320, 1920, 1080, 1830000);
    s.video("/Videolar/Kedi oynuyor.mp4", 8388608, 1080, 1920, 19000);
    s.video("/Videolar/Şelale.mp4", 26214400, 1920, 1080, 64000);
    s.video("/Videolar/Eğitim – Bölüm 1.mp4", 104857600, 1280, 720, 1210000);

    s.photo("/Şirket logosu.png", 45120, 512, 512);
}

}  // namespace

std::string demo_thumbnail_url(std::string_view origin, std::string_view item_id, std::string_view size,
                               std::uint64_t bytes)
{
    // The /thumb/ route takes the number as the body length and starts the body with the text
    // after it, so the served bytes tell which item and size were asked for.
    return std::string(origin) + "/thumb/" + padded(bytes, 0) + "/" + std::string(item_id) + "-" + std::string(size);
}

void seed_demo_drive(FakeDriveTree& drive, std::string_view thumbnail_origin)
{
    // A second Seeder would start its counter again at 2023-01-01T08:00:00Z and repeat the times
    // already given.
    Seeder s(drive, thumbnail_origin);
    s.text_file("/Beni oku.txt",
                "Bu, Vev Zozod'un tanıtım sürücüsüdür.\nİçindeki dosyalar örnektir; indirilen içerik üretilmiş "
                "baytlardan oluşur.\n");
    seed_documents(s);
    seed_media(s);
    s.file("/Müzik/Türkü – Uzun ince bir yol.mp3", 6291456);
    s.file("/Müzik/Piyano çalışması.mp3", 4194304);
    // Folders go to the tree directly, as they take no time from the counter.
    drive.add_folder("/Paylaşılanlar");
    drive.add_folder("/Boş Klasör");
}

}  // namespace vev::fake
