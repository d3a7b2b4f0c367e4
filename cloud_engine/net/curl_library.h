#pragma once

#include <curl/curl.h>

namespace vev::curl {

// The libcurl functions the engines call, resolved when the first request needs them. libcurl and its
// few dozen dependencies are loaded then rather than with the engine: nothing before the first painted
// window talks to the network, and loading them costs the start-up more than anything else it loads.
struct Library {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;
};

// Loads libcurl once per process; throws std::runtime_error when it or one of these functions is missing.
const Library& library();

inline CURLcode global_init(long flags) { return library().global_init(flags); }
inline CURL* easy_init() { return library().easy_init(); }
// The value goes through curl's own variadic entry, promoted as a direct call would promote it.
template <typename Value>
CURLcode easy_setopt(CURL* handle, CURLoption option, Value value) {
    return library().easy_setopt(handle, option, value);
}
inline CURLcode easy_perform(CURL* handle) { return library().easy_perform(handle); }
template <typename Out>
CURLcode easy_getinfo(CURL* handle, CURLINFO info, Out* out) {
    return library().easy_getinfo(handle, info, out);
}
inline void easy_reset(CURL* handle) { library().easy_reset(handle); }
inline void easy_cleanup(CURL* handle) { library().easy_cleanup(handle); }
inline const char* easy_strerror(CURLcode code) { return library().easy_strerror(code); }
inline curl_slist* slist_append(curl_slist* list, const char* text) { return library().slist_append(list, text); }
inline void slist_free_all(curl_slist* list) { library().slist_free_all(list); }
inline CURLU* url() { return library().url(); }
inline CURLUcode url_set(CURLU* handle, CURLUPart part, const char* text, unsigned int flags) {
    return library().url_set(handle, part, text, flags);
}
inline CURLUcode url_get(CURLU* handle, CURLUPart part, char** text, unsigned int flags) {
    return library().url_get(handle, part, text, flags);
}
inline void url_cleanup(CURLU* handle) { library().url_cleanup(handle); }
inline void free(void* text) { library().free(text); }

}  // namespace vev::curl
