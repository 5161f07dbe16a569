/*
 * Opens a private X connection and asks for three extensions to judge whether GL can use a card.
 * The constructor does all the work and leaves its answer in one optional, while the connection
 * stays open until destruction.
 */
#include "lib/xcb/XServerGl.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace vorrata {

XServerGl::XServerGl() : mConnection(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    // xcb_connect hands back an object even when it fails, so the error has to be asked for.
    if (!mConnection || xcb_connection_has_error(mConnection.get()) != 0) {
        return;
    }
    constexpr std::array<const char*, 3> kDirect{"DRI3", "DRI2", "NV-GLX"};
    // All asked at once: one round trip.
    std::array<xcb_query_extension_cookie_t, kDirect.size()> asked{};
    for (size_t i = 0; i < kDirect.size(); ++i) {
        asked[i] = xcb_query_extension(mConnection.get(),
                                       static_cast<uint16_t>(std::strlen(kDirect[i])), kDirect[i]);
    }
    bool present = false;
    bool answered = true;
    for (const xcb_query_extension_cookie_t cookie : asked) {
        const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(mConnection.get(), cookie, nullptr), &std::free);
        answered = answered && reply != nullptr;
        present = present || (reply && reply->present != 0);
    }
    // One extension found settles it as true even if another reply was lost; false needs all three
    // answers, and otherwise the result stays empty.
    if (answered || present) {
        mHardwareGl = present;
    }
}

XServerGl::~XServerGl() = default;

} // namespace vorrata
