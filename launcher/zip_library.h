#pragma once

#include <zip.h>

namespace vev {

// The libzip functions the module archive reads with, resolved when an archive is first opened. Most starts
// have no archive: they no longer load libzip and the compression and crypto libraries it brings along.
struct ZipLibrary {
    decltype(&::zip_open) open;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_discard) discard;
    decltype(&::zip_fopen) fopen;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_fread) fread;
    decltype(&::zip_file_strerror) file_strerror;
    decltype(&::zip_fclose) fclose;
};

// Loads libzip once per process; throws std::runtime_error when it or one of these functions is missing.
const ZipLibrary& zip_library();

}  // namespace vev
