/*
 * Reads the names of the libraries an ELF image asks for, without loading the image. All access
 * goes through the caller's reader, so a file on disk and an archive member held in memory are
 * handled alike. The program headers lead to the dynamic section, whose entries give name offsets
 * and the string table's address; the loadable segments turn that address into a file position,
 * where the names are read. A failed step gives an empty list, not a partial one.
 */
#include "launcher/elf_dependencies.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace vev {

namespace {

// Field offsets of the ELF64 file header, program header and dynamic entry.
constexpr size_t HEADER_SIZE = 64, PH_OFFSET = 32, PH_ENTRY_SIZE = 54, PH_COUNT = 56;
constexpr size_t SEGMENT_SIZE = 56;
constexpr uint32_t PT_LOAD_TYPE = 1, PT_DYNAMIC_TYPE = 2;
constexpr int64_t DT_NULL_TAG = 0, DT_NEEDED_TAG = 1, DT_STRTAB_TAG = 5, DT_STRSZ_TAG = 10;
constexpr size_t MAX_DYNAMIC_ENTRIES = 4096, MAX_NAME = 4096;

// Copies the bytes out because a field in a raw buffer need not be aligned for its type.
template <typename T>
T field(const unsigned char* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;  // little-endian host, checked by the caller
}

struct Segment {
    uint32_t type;
    uint64_t offset, vaddr, filesz;
};

}  // namespace

std::vector<std::string> elf_needed_libraries(const ImageReader& read)
{
    static_assert(sizeof(void*) == 8, "the module host reads 64-bit images");
    const uint16_t probe = 1;
    unsigned char first_byte;
    std::memcpy(&first_byte, &probe, 1);
    unsigned char header[HEADER_SIZE];
    if (first_byte != 1 || !read(0, header, sizeof header) || std::memcmp(header, "\x7f" "ELF", 4) != 0 ||
        header[4] != 2 || header[5] != 1)
        return {};
    const uint64_t ph_offset = field<uint64_t>(header, PH_OFFSET);
    const uint16_t ph_size = field<uint16_t>(header, PH_ENTRY_SIZE);
    const uint16_t ph_count = field<uint16_t>(header, PH_COUNT);
    // Larger entries are accepted: the loop steps by ph_size but reads only the first 56 bytes of
    // each.
    if (ph_size < SEGMENT_SIZE)
        return {};
    std::vector<Segment> loads;
    std::optional<Segment> dynamic;
    for (uint16_t i = 0; i < ph_count; ++i) {
        unsigned char raw[SEGMENT_SIZE];
        if (!read(ph_offset + uint64_t(i) * ph_size, raw, sizeof raw))
            return {};
        const Segment segment{field<uint32_t>(raw, 0), field<uint64_t>(raw, 8), field<uint64_t>(raw, 16),
                              field<uint64_t>(raw, 32)};
        if (segment.type == PT_LOAD_TYPE)
            loads.push_back(segment);
        else if (segment.type == PT_DYNAMIC_TYPE)
            dynamic = segment;
    }
    if (!dynamic)
        return {};
    // Name offsets are only collected here, since the string table entry may come after the names
    // that refer to it.
    std::vector<uint64_t> needed_offsets;
    std::optional<uint64_t> strtab_address;
    uint64_t strtab_size = 0;
    const uint64_t entries = std::min<uint64_t>(dynamic->filesz / 16, MAX_DYNAMIC_ENTRIES);
    for (uint64_t i = 0; i < entries; ++i) {
        unsigned char raw[16];
        if (!read(dynamic->offset + i * 16, raw, sizeof raw))
            return {};
        const int64_t tag = field<int64_t>(raw, 0);
        const uint64_t value = field<uint64_t>(raw, 8);
        if (tag == DT_NULL_TAG)
            break;
        if (tag == DT_NEEDED_TAG)
            needed_offsets.push_back(value);
        else if (tag == DT_STRTAB_TAG)
            strtab_address = value;
        else if (tag == DT_STRSZ_TAG)
            strtab_size = value;
    }
    if (!strtab_address)
        return {};
    // DT_STRTAB is an address; the segment that maps it gives its place in the file.
    std::optional<uint64_t> strtab_offset;
    // With a segment at vaddr 0x1000, offset 0x400 and filesz 0x800, a table address of 0x1234
    // lies 0x234 into it and so at file offset 0x634.
    for (const Segment& load : loads)
        if (*strtab_address >= load.vaddr && *strtab_address < load.vaddr + load.filesz)
            strtab_offset = load.offset + (*strtab_address - load.vaddr);
    if (!strtab_offset)
        return {};
    std::vector<std::string> names;
    for (uint64_t offset : needed_offsets) {
        if (strtab_size && offset >= strtab_size)
            return {};
        std::string name;
        char c = 0;
        while (name.size() < MAX_NAME && read(*strtab_offset + offset + name.size(), &c, 1) && c != '\0')
            name += c;
        // A nonzero c means that the length limit or a failed read cut the name short. The longest
        // name that passes has 4095 characters, as the terminator must be read within the limit.
        if (c != '\0')
            return {};
        names.push_back(name);
    }
    return names;
}

}  // namespace vev
