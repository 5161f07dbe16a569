#pragma once

namespace vorrata {

/** The tables that carry a lastPlayed stamp. */
enum class PlayedTable { Songs, Albums, Artists, Playlists };

} // namespace vorrata
