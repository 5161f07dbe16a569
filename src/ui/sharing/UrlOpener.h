#pragma once

#include <QUrl>

namespace vorrata {

/** Hands a link to the desktop (the browser, the mail program). Main thread. */
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

/** Opens through QDesktopServices. */
class DesktopUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

/**
 * Opens `url` only when it is a valid http or https address: a link from the share service
 * with another scheme (file:, javascript:, one a desktop handler would give to a program) is
 * dropped. True when it was handed on.
 */
bool openWebLink(UrlOpener& opener, const QUrl& url);

/** Holds copied text (the system clipboard in the program). Main thread. */
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

/** QGuiApplication's clipboard. */
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

} // namespace vorrata
