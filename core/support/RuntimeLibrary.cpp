/*
 * Wraps dlopen and dlsym, copying the loader's message into the caller's string when either gives
 * null.
 */
#include "core/support/RuntimeLibrary.h"

#include <dlfcn.h>

namespace glimmet {

namespace {

std::string lastLoaderError() {
    const char* const reason = dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

std::optional<RuntimeLibrary> RuntimeLibrary::open(const char* soname, std::string& error) {
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open, not a later
    // call.
    void* const handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = lastLoaderError();
        return std::nullopt;
    }
    return RuntimeLibrary(handle);
}

void* RuntimeLibrary::lookUp(const char* name, std::string& error) const {
    // Clears an older message, so the one read after dlsym belongs to this lookup.
    dlerror();
    void* const symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        error = lastLoaderError();
    }
    return symbol;
}

}  // namespace glimmet
