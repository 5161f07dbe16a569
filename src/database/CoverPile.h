#pragma once

namespace vorrata::CoverPile {

/**
 * The most record sleeves a generated playlist cover draws, and so the most distinct album
 * art paths the library reads per playlist.
 */
inline constexpr int maxSleeves = 16;

} // namespace vorrata::CoverPile
