#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

namespace vev {

// A fixed, read-only set of lower-case extensions, each beginning with a dot.
template <std::size_t N>
struct ExtensionSet {
    std::array<std::string_view, N> members;

    constexpr std::size_t size() const { return N; }
    constexpr auto begin() const { return members.begin(); }
    constexpr auto end() const { return members.end(); }

    // `ext` must already be lower-cased (see lower_file_extension).
    bool contains(const QString& ext) const
    {
        for (std::string_view m : members) {
            if (ext == QLatin1String(m.data(), int(m.size())))
                return true;
        }
        return false;
    }
};

inline constexpr ExtensionSet<9> PHOTO_EXTENSIONS{
    {".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp", ".heic", ".tiff", ".svg"}};
inline constexpr ExtensionSet<11> VIDEO_EXTENSIONS{
    {".mp4", ".mkv", ".mov", ".avi", ".webm", ".m4v", ".3gp", ".flv", ".wmv", ".mpeg", ".mpg"}};
inline constexpr ExtensionSet<6> AUDIO_EXTENSIONS{{".mp3", ".wav", ".flac", ".ogg", ".m4a", ".aac"}};
inline constexpr ExtensionSet<12> DOC_EXTENSIONS{
    {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".txt", ".md", ".csv", ".odt", ".ods"}};

// Extension of the last path component, lower-cased, or "" when the name has none
// (no dot, or the last dot is the component's first or last character).
QString lower_file_extension(const QString& name);

// One of "Klasör", "Fotoğraf", "Video", "Ses", "Belge", "Arşiv", "Dosya".
QString classify_file_category(const QString& name, bool is_folder = false);

}  // namespace vev
