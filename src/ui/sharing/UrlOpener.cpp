/*
 * Hands web links to the desktop and text to the system clipboard, with a test of scheme and host
 * in front of the links.
 */
#include "ui/sharing/UrlOpener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace vorrata {

void DesktopUrlOpener::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

bool openWebLink(UrlOpener& opener, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host is needed too: `https:song` has the right scheme but is turned away.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return false;
    }
    opener.open(url);
    return true;
}

void SystemClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vorrata
