#pragma once

#include "net/OnlineServices.h"

#include <QUrl>

namespace vorrata::test {

/**
 * Every online service on a loopback port where nothing listens, but the lyrics service at
 * `lyricsBase` (a local fake, or nowhere too): a whole application under test reaches nothing
 * outside the machine.
 */
inline OnlineServices offlineServices(QUrl lyricsBase = QUrl()) {
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    OnlineServices services = OnlineServices::defaults();
    services.lrclibBase = lyricsBase.isEmpty() ? nowhere : lyricsBase;
    services.albumSearchBase = nowhere;
    services.accountBase = nowhere;
    services.artistSearchBase = nowhere;
    services.storeWebBase = nowhere;
    services.artistPlatformBase = nowhere;
    services.allowLoopbackHttp = true;
    return services;
}

} // namespace vorrata::test
