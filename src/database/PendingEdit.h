#pragma once

#include "library/LibraryEdit.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vorrata {

/** What the library knows of one song, for a receiver that lacks it. */
struct SongDetails {
    /** Title, artist, album, ids and duration from the songs row; no art. */
    LibraryEdit::TrackInfo info;
    std::optional<std::string> artPath;

    bool operator==(const SongDetails&) const = default;
};

/** A logged edit waiting for the relay, with what its outgoing form needs. */
struct PendingEdit {
    enum class Kind {
        /** The edit alone. */
        Plain,
        /** The edit and the details of the one song it names (`song`). */
        Song,
        /** A replaceAutoPlaylist: details of its songs (`songs`), albums already relayed. */
        List,
    };
    Kind kind = Kind::Plain;
    LibraryEdit edit;
    std::optional<SongDetails> song;
    std::map<std::string, SongDetails> songs;
    std::set<std::string> albumsAlreadyRelayed;

    bool operator==(const PendingEdit&) const = default;
};

} // namespace vorrata
