#pragma once

#include "playback/Player.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace vorrata::test {

/**
 * Lets the player's file opens come back (they run on its worker) until none is
 * outstanding; false if one never does. Polls rather than sleeping between event passes: a
 * chain of ten thousand unreadable files is one open each.
 */
inline bool settle(Player& player) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (player.isOpening()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents();
        if (player.isOpening()) {
            std::this_thread::sleep_for(50us);
        }
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace vorrata::test
