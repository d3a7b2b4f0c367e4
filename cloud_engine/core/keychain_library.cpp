/*
 * Opens the keychain library at run time and fills a table of function pointers by symbol name.
 * keychain_library does this once and returns the table only when every lookup succeeded, so
 * callers need one null check and none per operation.
 */
#include "cloud_engine/core/keychain_library.h"

#include <dlfcn.h>

#include <mutex>

namespace vev {

namespace {

constexpr const char* kLibraryName = "libqt5keychain.so.1";

template <typename Function>
bool resolve(void* handle, Function& slot, const char* name) {
    // The cast takes the slot's declared type on trust, so each pointer type in KeychainLibrary
    // must match the signature its symbol name encodes.
    slot = reinterpret_cast<Function>(::dlsym(handle, name));
    return slot != nullptr;
}

bool load(KeychainLibrary& lib) {
    // Kept open for the whole process: finished jobs delete themselves through its code.
    void* handle = ::dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return false;
    // The chain stops at the first missing symbol, leaving later slots null.
    return resolve(handle, lib.make_read_job, "_ZN9QKeychain15ReadPasswordJobC1ERK7QStringP7QObject") &&
           resolve(handle, lib.make_write_job, "_ZN9QKeychain16WritePasswordJobC1ERK7QStringP7QObject") &&
           resolve(handle, lib.make_delete_job, "_ZN9QKeychain17DeletePasswordJobC1ERK7QStringP7QObject") &&
           resolve(handle, lib.set_auto_delete, "_ZN9QKeychain3Job13setAutoDeleteEb") &&
           resolve(handle, lib.set_insecure_fallback, "_ZN9QKeychain3Job19setInsecureFallbackEb") &&
           resolve(handle, lib.set_key, "_ZN9QKeychain3Job6setKeyERK7QString") &&
           resolve(handle, lib.set_text_data, "_ZN9QKeychain16WritePasswordJob11setTextDataERK7QString") &&
           resolve(handle, lib.start, "_ZN9QKeychain3Job5startEv") &&
           resolve(handle, lib.error, "_ZNK9QKeychain3Job5errorEv") &&
           resolve(handle, lib.text_data, "_ZNK9QKeychain15ReadPasswordJob8textDataEv");
}

}  // namespace

const KeychainLibrary* keychain_library() {
    static KeychainLibrary lib{};
    // Static initialisation is thread-safe and runs once, so a failed load is remembered and not
    // retried.
    static const bool loaded = load(lib);
    return loaded ? &lib : nullptr;
}

}  // namespace vev
