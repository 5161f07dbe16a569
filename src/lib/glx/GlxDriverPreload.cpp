/*
 * Resolves X11 and GLX at run time, exercises them once and pins whatever that pulled into the
 * process. The constructor hands its arguments by value to preload() on a new thread, so the two
 * threads share no data. preload() lists the loaded libraries on either side of useGlOnce(), and
 * the difference between the lists is what gets pinned. That has to happen before the display is
 * closed.
 */
#include "lib/glx/GlxDriverPreload.h"

#include <GL/glx.h>

#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>

namespace vorrata {

namespace {

// The calls are looked up at run time: a program that never shows GL loads neither library.
struct GlxCalls {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&glXChooseFBConfig) chooseConfig = nullptr;
    decltype(&glXCreateNewContext) createContext = nullptr;
    decltype(&glXCreatePbuffer) createPbuffer = nullptr;
    decltype(&glXMakeContextCurrent) makeCurrent = nullptr;
    decltype(&glXDestroyPbuffer) destroyPbuffer = nullptr;
    decltype(&glXDestroyContext) destroyContext = nullptr;
    decltype(&glXGetProcAddressARB) procAddress = nullptr;

    // True only when every pointer is set, so callers need no null checks afterwards. The library
    // handles are deliberately not closed here: the stored pointers lead into those libraries.
    bool find() {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        void* glx = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (glx == nullptr) {
            glx = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
        }
        if (x11 == nullptr || glx == nullptr) {
            return false;
        }
        const auto take = [](void* library, auto& call, const char* name) {
            // With an auto& parameter, decltype(call) is a reference type, so the reference is
            // stripped to name the function pointer type for the cast.
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
            return call != nullptr;
        };
        return take(x11, openDisplay, "XOpenDisplay") && take(x11, closeDisplay, "XCloseDisplay") &&
               take(x11, free, "XFree") && take(glx, chooseConfig, "glXChooseFBConfig") &&
               take(glx, createContext, "glXCreateNewContext") &&
               take(glx, createPbuffer, "glXCreatePbuffer") &&
               take(glx, makeCurrent, "glXMakeContextCurrent") &&
               take(glx, destroyPbuffer, "glXDestroyPbuffer") &&
               take(glx, destroyContext, "glXDestroyContext") &&
               take(glx, procAddress, "glXGetProcAddressARB");
    }
};

std::set<std::string> loadedLibraries() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* into) {
            // The main program is reported with an empty name, which could not be reopened by
            // path, so it is left out.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::set<std::string>*>(into)->insert(info->dlpi_name);
            }
            // A non-zero result would end the iteration at this library.
            return 0;
        },
        &paths);
    return paths;
}

// Makes a context current once; the driver loads on the first call that needs the screen.
void useGlOnce(const GlxCalls& calls, Display* display) {
    const int configWanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                None};
    int count = 0;
    GLXFBConfig* configs =
        calls.chooseConfig(display, DefaultScreen(display), configWanted, &count);
    if (configs == nullptr) {
        return;
    }
    if (count > 0) {
        GLXContext context = calls.createContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        // Without a context the surface stays 0, which also skips the makeCurrent below; each
        // cleanup step then tests its own handle.
        GLXPbuffer surface =
            context != nullptr ? calls.createPbuffer(display, configs[0], size) : 0;
        if (surface != 0 && calls.makeCurrent(display, surface, surface, context)) {
            using GetString = const GLubyte* (*)(GLenum);
            auto getString = reinterpret_cast<GetString>(
                calls.procAddress(reinterpret_cast<const GLubyte*>("glGetString")));
            if (getString != nullptr) {
                (void)getString(GL_RENDERER);
            }
            // Released before the destroy calls, because GLX puts off destroying a context while
            // it is current to a thread.
            calls.makeCurrent(display, None, None, nullptr);
        }
        if (surface != 0) {
            calls.destroyPbuffer(display, surface);
        }
        if (context != nullptr) {
            calls.destroyContext(display, context);
        }
    }
    // Frees only the array Xlib allocated, and is reached even when the count is 0.
    calls.free(configs);
}

void preload(const std::string& displayName, bool named) {
    GlxCalls calls;
    if (!calls.find()) {
        return;
    }
    Display* display = calls.openDisplay(named ? displayName.c_str() : nullptr);
    if (display == nullptr) {
        return;
    }
    // Taken after find() and openDisplay(), so libraries they loaded are not counted as the
    // driver's.
    const std::set<std::string> before = loadedLibraries();
    useGlOnce(calls, display);
    // Closing the connection would unload the driver again; a reference held for good keeps
    // it for the window.
    for (const std::string& path : loadedLibraries()) {
        // RTLD_NOLOAD loads nothing new; it only adds a reference to a library that is still
        // present.
        if (before.count(path) == 0) {
            (void)dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        }
    }
    calls.closeDisplay(display);
}

} // namespace

// A std::string cannot hold null, so the flag keeps a null name apart from an empty one. The copy
// lets the caller's pointer expire while the thread runs.
GlxDriverPreload::GlxDriverPreload(const char* display)
    : mThread(preload, std::string(display != nullptr ? display : ""), display != nullptr) {}

GlxDriverPreload::~GlxDriverPreload() {
    // Destroying a joinable std::thread terminates the process, so this blocks until preload()
    // returns.
    mThread.join();
}

} // namespace vorrata
