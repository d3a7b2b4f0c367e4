/*
 * Loads libzip at run time and hands out one shared table of its functions. The table is stored
 * only after each name was found, so callers see it complete or get an exception.
 */
#include "launcher/zip_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace vev {

namespace {

// The soname the launcher was built against; the handle stays open for the whole process.
constexpr const char* ZIP_LIBRARY_NAME = "libzip.so.4";

// The cast is unchecked: slot and name must belong to the same function.
template <typename Function>
void resolve(void* handle, Function& slot, const char* name)
{
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    if (!slot)
        throw std::runtime_error(std::string(ZIP_LIBRARY_NAME) + ": no symbol " + name);
}

ZipLibrary load()
{
    void* handle = dlopen(ZIP_LIBRARY_NAME, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, hence the fallback text.
        const char* error = dlerror();
        throw std::runtime_error(error ? error : std::string(ZIP_LIBRARY_NAME) + ": dlopen failed");
    }
    ZipLibrary zip{};
    resolve(handle, zip.open, "zip_open");
    resolve(handle, zip.error_init_with_code, "zip_error_init_with_code");
    resolve(handle, zip.error_strerror, "zip_error_strerror");
    resolve(handle, zip.error_fini, "zip_error_fini");
    resolve(handle, zip.get_num_entries, "zip_get_num_entries");
    resolve(handle, zip.get_name, "zip_get_name");
    resolve(handle, zip.discard, "zip_discard");
    resolve(handle, zip.fopen, "zip_fopen");
    resolve(handle, zip.strerror, "zip_strerror");
    resolve(handle, zip.fread, "zip_fread");
    resolve(handle, zip.file_strerror, "zip_file_strerror");
    resolve(handle, zip.fclose, "zip_fclose");
    return zip;
}

}  // namespace

const ZipLibrary& zip_library()
{
    // A failed load is not kept: the next archive tries again.
    static ZipLibrary zip;
    static std::once_flag loaded;
    // An exception leaves the flag unset, so the caller gets it and the next call runs load()
    // again. Simultaneous first callers wait for the one that is loading.
    std::call_once(loaded, [] { zip = load(); });
    return zip;
}

}  // namespace vev
