#pragma once

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace vorrata {

/**
 * Asks the X server of the display named by DISPLAY whether it can give GL a graphics card:
 * whether it offers DRI3 or DRI2, through which a client's GL draws on the card, or the vendor
 * GLX that draws there itself. A server with neither (a virtual framebuffer, a machine without
 * a card's driver) leaves GL to a software rasteriser.
 *
 * It asks over a connection of its own, so it can ask before the application opens its display.
 * Keep it until the application has connected: a server whose last client leaves resets, and
 * the application's connection would wait for that.
 */
class XServerGl {
public:
    XServerGl();
    ~XServerGl();
    XServerGl(const XServerGl&) = delete;
    XServerGl& operator=(const XServerGl&) = delete;

    /** The server's answer; nothing when no X server answered. */
    [[nodiscard]] std::optional<bool> hardwareGl() const noexcept { return mHardwareGl; }

private:
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> mConnection;
    std::optional<bool> mHardwareGl;
};

} // namespace vorrata
