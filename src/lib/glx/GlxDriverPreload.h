#pragma once

#include <thread>

namespace vorrata {

/**
 * Loads the X server's GL driver in a thread of its own, over a display connection of its own:
 * a context is made current once, so the driver, its shader compiler and what they link are in
 * the process before a window first asks for GL. The libraries that load stay for the life of
 * the process; the connection and the context are gone when the thread ends. Nothing happens
 * without a display or a GLX library, and a failure is silent: a window then loads the driver
 * itself, as it would have. Construct and destroy on one thread.
 */
class GlxDriverPreload {
public:
    /** Starts the thread; `display` is the X display's name (null: the DISPLAY variable's). */
    explicit GlxDriverPreload(const char* display = nullptr);
    /** Waits for the thread. */
    ~GlxDriverPreload();
    GlxDriverPreload(const GlxDriverPreload&) = delete;
    GlxDriverPreload& operator=(const GlxDriverPreload&) = delete;

private:
    std::thread mThread;
};

} // namespace vorrata
