#pragma once

#include "playback/Player.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace vorrata {

/**
 * The player as the views name it: a property of type Player takes the application's player
 * and refuses any other object. Views cannot make one.
 */
struct PlayerType {
    Q_GADGET
    QML_FOREIGN(vorrata::Player)
    QML_NAMED_ELEMENT(Player)
    QML_UNCREATABLE("The application makes the one player.")
};

} // namespace vorrata
