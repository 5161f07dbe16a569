#pragma once

namespace vorrata {

/** The outcome of writing one lyrics pass result. */
enum class LyricsJobWrite {
    /** The row was written. */
    Written,
    /** The song already has a row automatic results may not replace; nothing written. */
    Taken,
    /** The song is gone or changed since its candidate was read; nothing written. */
    SongChanged,
};

} // namespace vorrata
