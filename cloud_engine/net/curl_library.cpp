#include "cloud_engine/net/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace vev::curl {

namespace {

// The soname the engines were built against; the handle stays open for the whole process.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
void resolve(void* handle, Function& slot, const char* name) {
    slot = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!slot) throw std::runtime_error(std::string(kLibraryName) + " içinde " + name + " bulunamadı");
}

Library load() {
    // Lazy binding: only the functions a request reaches are bound, as when the engine linked it.
    void* handle = ::dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        throw std::runtime_error(error ? error : std::string(kLibraryName) + " yüklenemedi");
    }
    Library lib{};
    resolve(handle, lib.global_init, "curl_global_init");
    resolve(handle, lib.easy_init, "curl_easy_init");
    resolve(handle, lib.easy_setopt, "curl_easy_setopt");
    resolve(handle, lib.easy_perform, "curl_easy_perform");
    resolve(handle, lib.easy_getinfo, "curl_easy_getinfo");
    resolve(handle, lib.easy_reset, "curl_easy_reset");
    resolve(handle, lib.easy_cleanup, "curl_easy_cleanup");
    resolve(handle, lib.easy_strerror, "curl_easy_strerror");
    resolve(handle, lib.slist_append, "curl_slist_append");
    resolve(handle, lib.slist_free_all, "curl_slist_free_all");
    resolve(handle, lib.url, "curl_url");
    resolve(handle, lib.url_set, "curl_url_set");
    resolve(handle, lib.url_get, "curl_url_get");
    resolve(handle, lib.url_cleanup, "curl_url_cleanup");
    resolve(handle, lib.free, "curl_free");
    return lib;
}

}  // namespace

const Library& library() {
    // A failed load is not kept: std::call_once tries again on the next call.
    static Library lib;
    static std::once_flag loaded;
    std::call_once(loaded, [] { lib = load(); });
    return lib;
}

}  // namespace vev::curl
