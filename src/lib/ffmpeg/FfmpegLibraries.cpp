/*
 * Opens the libraries with dlopen, resolves each function with dlsym and keeps the addresses in
 * the order of the given list, so address() is an index lookup. A failure in the constructor is
 * kept as text and not thrown; loaded() takes an empty text as success, and address() throws the
 * stored text.
 */
#include "lib/ffmpeg/FfmpegLibraries.h"

#include "lib/ffmpeg/FfmpegError.h"

#include <dlfcn.h>

namespace vorrata {
namespace {

std::string lastLoaderError(const std::string& fallback) {
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}

} // namespace

FfmpegLibraries::FfmpegLibraries(std::span<const std::string> sonames,
                                 std::span<const Function> functions) {
    std::vector<void*> handles;
    auto fail = [&](const std::string& why) {
        mError = "FFmpeg's libraries cannot be loaded: " + why;
        mAddresses.clear();
        for (void* handle : handles) {
            dlclose(handle);
        }
    };
    for (const std::string& soname : sonames) {
        // RTLD_NOW resolves the library's symbols here, so an unmet dependency shows up as a load
        // failure and not in the middle of a later call.
        void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            fail(lastLoaderError(soname + " not found"));
            return;
        }
        handles.push_back(handle);
    }
    mAddresses.reserve(functions.size());
    for (const Function& function : functions) {
        // Clears any earlier loader error, so the message below belongs to this lookup. With a
        // library index out of range dlsym is not called, and the "not found" text is used.
        dlerror();
        void* address = function.library < handles.size()
                            ? dlsym(handles[function.library], function.name)
                            : nullptr;
        if (address == nullptr) {
            fail(lastLoaderError(std::string(function.name) + " not found"));
            return;
        }
        mAddresses.push_back(address);
    }
}

void* FfmpegLibraries::address(size_t index) const {
    if (!loaded()) {
        throw FfmpegError(mError);
    }
    return mAddresses.at(index);
}

} // namespace vorrata
