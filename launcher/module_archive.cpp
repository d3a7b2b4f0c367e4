/*
 * Opens a zip archive of modules, indexes its names and streams single entries into memory images.
 * The constructor fills the file and folder sets once, so later lookups do not touch the archive;
 * extract goes back to the open handle. Failures are thrown with the archive path in front. A
 * build without libzip keeps the same interface, but its constructor throws.
 */
#include "launcher/module_archive.h"

#include <stdexcept>
#include <vector>

#if VEV_HAVE_LIBZIP
#include "launcher/zip_library.h"
#endif

namespace vev {

#if VEV_HAVE_LIBZIP

struct ModuleArchive::Handle {
    zip_t* archive = nullptr;
};

// When opening fails the destructor does not run, but nothing is left open: the handle is still
// null and the error object is released before the throw.
ModuleArchive::ModuleArchive(const std::string& path) : m_path(path), m_handle(std::make_unique<Handle>())
{
    const ZipLibrary& zip = zip_library();
    int code = 0;
    m_handle->archive = zip.open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_handle->archive) {
        zip_error_t error;
        zip.error_init_with_code(&error, code);
        // The text belongs to the error object, so it is copied before error_fini releases it.
        const std::string message = path + ": " + zip.error_strerror(&error);
        zip.error_fini(&error);
        throw std::runtime_error(message);
    }
    const zip_int64_t count = zip.get_num_entries(m_handle->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip.get_name(m_handle->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        std::string name = raw;
        // Records each parent folder, as an archive need not list folders as entries. "a/b/c.so"
        // adds "a" and "a/b"; an explicit "a/b/" adds the same two and no file. The slash > 0 test
        // keeps a leading slash from adding an empty name.
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            if (slash > 0)
                m_folders.insert(name.substr(0, slash));
        if (!name.empty() && name.back() != '/')
            m_files.insert(name);
    }
}

ModuleArchive::~ModuleArchive()
{
    // Only an opened archive has a handle, and opening it loaded the library.
    if (m_handle && m_handle->archive)
        zip_library().discard(m_handle->archive);
}

// Copies in blocks of 64 KiB. On an exception the image may already hold part of the entry, so the
// caller has to drop it.
void ModuleArchive::extract(const std::string& entry, seam::MemoryImage& image) const
{
    const ZipLibrary& zip = zip_library();
    zip_file_t* file = zip.fopen(m_handle->archive, entry.c_str(), 0);
    if (!file)
        throw std::runtime_error(m_path + "/" + entry + ": " + zip.strerror(m_handle->archive));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t n = zip.fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            // The message is built before fclose, which frees the file object that owns the error
            // text.
            const std::string message = m_path + "/" + entry + ": " + zip.file_strerror(file);
            zip.fclose(file);
            throw std::runtime_error(message);
        }
        if (n == 0)
            break;
        if (!image.write(buffer.data(), static_cast<size_t>(n))) {
            zip.fclose(file);
            throw std::runtime_error(m_path + "/" + entry + ": " + image.error());
        }
    }
    // A damaged member shows here, when its checksum is compared at the end.
    if (zip.fclose(file) != 0)
        throw std::runtime_error(m_path + "/" + entry + ": " + zip.strerror(m_handle->archive));
}

#else  // a build without libzip (the Windows cross build) has no module archive

struct ModuleArchive::Handle {};

ModuleArchive::ModuleArchive(const std::string& path) : m_path(path)
{
    throw std::runtime_error(path + ": this build cannot read module archives");
}

ModuleArchive::~ModuleArchive() = default;

void ModuleArchive::extract(const std::string& entry, seam::MemoryImage&) const
{
    throw std::runtime_error(m_path + "/" + entry + ": this build cannot read module archives");
}

#endif

}  // namespace vev
