/*
 * Converts the sync records between their C++ structs and JSON, with one toJson overload and one
 * FromJson function for each record type. Writers fill an ordered_json, so the order of the
 * statements is the order of the keys in the output. Readers wrap the input in a JsonObjectReader
 * and pull the fields out by name, all inside translated. The two play types go through shared
 * templates, so a field common to both is written and read in one place. Nothing is kept between
 * calls, but a key changed in a writer has to change in its reader too.
 */
#include "sync/SyncRecords.h"

#include "sync/SyncJsonRead.h"

#include <nlohmann/json.hpp>

namespace vorrata {

using namespace syncjson;

namespace {

// The fields a play to send and PlayEventRecord share, written around the record's serverSeq.
template <class Play> nlohmann::ordered_json playHead(const Play& value) {
    // A new ordered_json is null and turns into an object at the first assignment by key. Keys
    // keep their insertion order, so this part has to run before serverSeq and playTail are added.
    nlohmann::ordered_json json;
    json["eventId"] = value.eventId;
    json["songId"] = value.songId;
    putOptional(json, "title", value.title);
    putOptional(json, "artist", value.artist);
    putOptional(json, "album", value.album);
    json["playedAt"] = value.playedAt;
    json["sourceDeviceId"] = value.sourceDeviceId;
    return json;
}

// Appends to the object playHead made. All four fields are optional, so a play that has none of
// them adds no keys here.
template <class Play> void playTail(nlohmann::ordered_json& json, const Play& value) {
    putOptional(json, "contextType", value.contextType);
    putOptional(json, "contextId", value.contextId);
    putOptional(json, "albumId", value.albumId);
    putOptional(json, "artistId", value.artistId);
}

// Fills the fields both play types share. It leaves serverSeq alone: playEventRecordFromJson reads
// that key itself, and a play read as PlayEventDto passes over it.
template <class Play> void readPlay(const JsonObjectReader& reader, Play& play) {
    play.eventId = reader.string("eventId");
    play.songId = reader.string("songId");
    play.title = optionalString(reader, "title");
    play.artist = optionalString(reader, "artist");
    play.album = optionalString(reader, "album");
    play.playedAt = defaultedInteger(reader, "playedAt");
    play.sourceDeviceId = reader.string("sourceDeviceId");
    play.contextType = optionalString(reader, "contextType");
    play.contextId = optionalString(reader, "contextId");
    play.albumId = optionalString(reader, "albumId");
    play.artistId = optionalString(reader, "artistId");
}

} // namespace

nlohmann::ordered_json toJson(const DeviceInfo& value) {
    nlohmann::ordered_json json;
    json["deviceId"] = value.deviceId;
    json["deviceName"] = value.deviceName;
    json["platform"] = value.platform;
    return json;
}

nlohmann::ordered_json toJson(const PlayEventDto& value) {
    auto json = playHead(value);
    playTail(json, value);
    return json;
}

nlohmann::ordered_json toJson(const PlayEventRecord& value) {
    auto json = playHead(value);
    // Placed between head and tail to keep the key order: with serverSeq 7 and contextId "x", the
    // object runs sourceDeviceId, "serverSeq":7, "contextId":"x".
    json["serverSeq"] = value.serverSeq;
    playTail(json, value);
    return json;
}

nlohmann::ordered_json toJson(const RecencyEntry& value) {
    nlohmann::ordered_json json;
    json["entityType"] = value.entityType;
    json["entityId"] = value.entityId;
    json["lastPlayed"] = value.lastPlayed;
    json["updatedAt"] = value.updatedAt;
    return json;
}

nlohmann::ordered_json toJson(const WishlistEntry& value) {
    nlohmann::ordered_json json;
    json["id"] = value.id;
    json["source"] = value.source;
    json["title"] = value.title;
    json["artist"] = value.artist;
    putOptional(json, "album", value.album);
    putOptional(json, "artUrl", value.artUrl);
    json["addedAt"] = value.addedAt;
    json["serverSeq"] = value.serverSeq;
    return json;
}

nlohmann::ordered_json toJson(const PlaybackSessionDto& value) {
    nlohmann::ordered_json json;
    json["sessionId"] = value.sessionId;
    // A queue of nullopt leaves the key out, while a queue that is present but empty is written as
    // []. The reader keeps the two apart in the same way.
    putOptional(json, "queue", value.queue);
    json["index"] = value.index;
    json["contextType"] = value.contextType;
    putOptional(json, "contextId", value.contextId);
    putOptional(json, "contextName", value.contextName);
    json["shuffle"] = value.shuffle;
    json["repeat"] = value.repeatMode;
    json["positionMs"] = value.positionMs;
    json["isPlaying"] = value.isPlaying;
    json["timestamp"] = value.timestamp;
    putOptional(json, "sourceDeviceId", value.sourceDeviceId);
    return json;
}

nlohmann::ordered_json toJson(const PlayerCommandDto& value) {
    nlohmann::ordered_json json;
    // There is no default case, so a compiler can warn when an enumerator is added. A type without
    // a case would be written as JSON null, because no key is ever assigned.
    switch (value.type) {
    case PlayerCommandDto::Type::SeekTo:
        json["type"] = "SeekTo";
        // Only this case writes the position. A Play command holding positionMs 5 becomes just
        // {"type":"Play"}, which fits operator== ignoring the position for everything but SeekTo.
        json["positionMs"] = value.positionMs;
        break;
    case PlayerCommandDto::Type::Play:
        json["type"] = "Play";
        break;
    case PlayerCommandDto::Type::Pause:
        json["type"] = "Pause";
        break;
    case PlayerCommandDto::Type::SkipNext:
        json["type"] = "SkipNext";
        break;
    case PlayerCommandDto::Type::SkipPrevious:
        json["type"] = "SkipPrevious";
        break;
    }
    return json;
}

DeviceInfo deviceInfoFromJson(const nlohmann::json& json) {
    // As in the other readers, the JsonObjectReader is built inside the lambda too, so a failure
    // in its constructor passes through translated just like a bad field.
    return translated([&] {
        const JsonObjectReader reader(json, "DeviceInfo");
        // The values are matched to the struct's members by position. All three are strings, so
        // reordering the members of DeviceInfo would swap values without a compile error. Braces
        // evaluate left to right, so the first bad field is the one that throws.
        return DeviceInfo{reader.string("deviceId"), reader.string("deviceName"),
                          reader.string("platform")};
    });
}

PlayEventDto playEventDtoFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "PlayEventDto");
        PlayEventDto play;
        readPlay(reader, play);
        return play;
    });
}

PlayEventRecord playEventRecordFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "PlayEventRecord");
        PlayEventRecord play;
        readPlay(reader, play);
        play.serverSeq = defaultedInteger(reader, "serverSeq");
        return play;
    });
}

RecencyEntry recencyEntryFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "RecencyEntry");
        // Also filled by position: the two strings and the two integers must stay in the order
        // RecencyEntry declares them.
        return RecencyEntry{reader.string("entityType"), reader.string("entityId"),
                            defaultedInteger(reader, "lastPlayed"),
                            defaultedInteger(reader, "updatedAt")};
    });
}

WishlistEntry wishlistEntryFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "WishlistEntry");
        WishlistEntry entry;
        entry.id = reader.string("id");
        entry.source = reader.string("source");
        entry.title = reader.string("title");
        entry.artist = reader.string("artist");
        entry.album = optionalString(reader, "album");
        entry.artUrl = optionalString(reader, "artUrl");
        entry.addedAt = defaultedInteger(reader, "addedAt");
        entry.serverSeq = defaultedInteger(reader, "serverSeq");
        return entry;
    });
}

PlaybackSessionDto playbackSessionDtoFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "PlaybackSessionDto");
        PlaybackSessionDto session;
        session.sessionId = reader.string("sessionId");
        // Asks for the key first so that a session sent without a queue keeps nullopt instead of
        // gaining an empty list.
        if (reader.optional("queue") != nullptr) {
            session.queue = reader.strings("queue");
        }
        session.index = defaultedInteger(reader, "index");
        // The fallback texts here and for "repeat" equal the member initializers in
        // PlaybackSessionDto. Change them together, or a session read without these keys will
        // differ from a default one.
        session.contextType = defaultedString(reader, "contextType", "NONE");
        session.contextId = optionalString(reader, "contextId");
        session.contextName = optionalString(reader, "contextName");
        session.shuffle = defaultedBoolean(reader, "shuffle", false);
        // The text is taken as it comes and not compared with "OFF", "ALL" and "ONE", so code that
        // uses repeatMode has to cope with other values.
        session.repeatMode = defaultedString(reader, "repeat", "OFF");
        session.positionMs = defaultedInteger(reader, "positionMs");
        session.isPlaying = defaultedBoolean(reader, "isPlaying", false);
        session.timestamp = defaultedInteger(reader, "timestamp");
        session.sourceDeviceId = optionalString(reader, "sourceDeviceId");
        return session;
    });
}

PlayerCommandDto playerCommandDtoFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "PlayerCommandDto");
        // The names are compared exactly, including case: "play" matches no branch and ends at the
        // throw below.
        const auto& type = reader.string("type");
        if (type == "Play") {
            // A positionMs sent along with this command is not looked at; the stored position is
            // 0.
            return PlayerCommandDto{PlayerCommandDto::Type::Play, 0};
        }
        if (type == "Pause") {
            return PlayerCommandDto::pause();
        }
        if (type == "SkipNext") {
            return PlayerCommandDto{PlayerCommandDto::Type::SkipNext, 0};
        }
        if (type == "SkipPrevious") {
            return PlayerCommandDto{PlayerCommandDto::Type::SkipPrevious, 0};
        }
        if (type == "SeekTo") {
            return PlayerCommandDto::seekTo(defaultedInteger(reader, "positionMs"));
        }
        // Reached by any name not matched above. A new command needs an enumerator, a case in
        // toJson and a branch here, otherwise receiving it fails the whole read.
        throw SyncDecodeError("PlayerCommandDto \"type\": Unknown PlayerCommand type");
    });
}

} // namespace vorrata
