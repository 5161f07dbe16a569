#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * Library values as QML holds them: a cell is handed one and gives it back to the window's
 * actions unchanged, so a click acts on the value the cell showed. Texts come out as they
 * stand (the views show them as plain text); art paths as local file paths.
 */
class AlbumValue {
    Q_GADGET
    QML_VALUE_TYPE(albumValue)
    Q_PROPERTY(QString id READ id FINAL)
    Q_PROPERTY(QString name READ name FINAL)
    Q_PROPERTY(QString artistName READ artistName FINAL)
    /** The year in decimal, or empty. */
    Q_PROPERTY(QString yearText READ yearText FINAL)
    Q_PROPERTY(int trackCount READ trackCount FINAL)
    Q_PROPERTY(QString artPath READ artPath FINAL)

public:
    AlbumValue() = default;
    explicit AlbumValue(Album album) : value(std::move(album)) {}
    [[nodiscard]] QString id() const { return QString::fromStdString(value.id); }
    [[nodiscard]] QString name() const { return QString::fromStdString(value.name); }
    [[nodiscard]] QString artistName() const { return QString::fromStdString(value.artistName); }
    [[nodiscard]] QString yearText() const {
        return value.year ? QString::number(*value.year) : QString();
    }
    [[nodiscard]] int trackCount() const { return static_cast<int>(value.trackCount); }
    [[nodiscard]] QString artPath() const {
        return QString::fromStdString(value.artPath.value_or(std::string()));
    }
    friend bool operator==(const AlbumValue&, const AlbumValue&) = default;

    Album value{};
};

class ArtistValue {
    Q_GADGET
    QML_VALUE_TYPE(artistValue)
    Q_PROPERTY(QString id READ id FINAL)
    Q_PROPERTY(QString name READ name FINAL)
    Q_PROPERTY(int albumCount READ albumCount FINAL)
    Q_PROPERTY(QString imagePath READ imagePath FINAL)

public:
    ArtistValue() = default;
    explicit ArtistValue(Artist artist) : value(std::move(artist)) {}
    [[nodiscard]] QString id() const { return QString::fromStdString(value.id); }
    [[nodiscard]] QString name() const { return QString::fromStdString(value.name); }
    [[nodiscard]] int albumCount() const { return static_cast<int>(value.albumCount); }
    [[nodiscard]] QString imagePath() const {
        return QString::fromStdString(value.imagePath.value_or(std::string()));
    }
    friend bool operator==(const ArtistValue&, const ArtistValue&) = default;

    Artist value{};
};

/**
 * A playlist as every view holds it (cells, covers, headers, pages, sheets): the whole value
 * travels, so a cover renders from the fields the library gave.
 */
class PlaylistValue {
    Q_GADGET
    QML_VALUE_TYPE(playlistValue)
    Q_PROPERTY(QString id READ id FINAL)
    Q_PROPERTY(QString name READ name FINAL)
    Q_PROPERTY(int trackCount READ trackCount FINAL)
    /** The stored cover's local path, or empty. */
    Q_PROPERTY(QString coverPath READ coverPath FINAL)
    /** The description, or empty. */
    Q_PROPERTY(QString description READ description FINAL)
    Q_PROPERTY(QStringList tags READ tags FINAL)

public:
    PlaylistValue() = default;
    explicit PlaylistValue(Playlist playlist) : value(std::move(playlist)) {}
    [[nodiscard]] QString id() const { return QString::fromStdString(value.id); }
    [[nodiscard]] QString name() const { return QString::fromStdString(value.name); }
    [[nodiscard]] int trackCount() const { return static_cast<int>(value.trackCount); }
    [[nodiscard]] QString coverPath() const {
        return QString::fromStdString(value.coverPath.value_or(std::string()));
    }
    [[nodiscard]] QString description() const {
        return QString::fromStdString(value.description.value_or(std::string()));
    }
    [[nodiscard]] QStringList tags() const {
        QStringList list;
        for (const std::string& tag : value.tags) {
            list.append(QString::fromStdString(tag));
        }
        return list;
    }
    /**
     * The playlist a plain map describes (tests and pictures hand playlists over as script
     * objects): the value's field names, "titleStyle" a map with "align" as its text; missing
     * or ill-typed entries read as empty or standard, an absent optional stays absent.
     */
    [[nodiscard]] static Playlist fromMap(const QVariantMap& map);
    friend bool operator==(const PlaylistValue& a, const PlaylistValue& b) {
        return a.value == b.value;
    }

    Playlist value{};
};

} // namespace vorrata
