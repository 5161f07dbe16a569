#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWindow>

#include <functional>
#include <optional>

namespace vorrata {

class ImageFileChooser;

/**
 * The folder a chooser opens in: XDG_MUSIC_DIR from the environment, else from the user-dirs
 * file under XDG_CONFIG_HOME (or ~/.config), when it names an existing folder; else ~/Music
 * where it exists (the music folder of a home without a user-dirs file); else `home`.
 */
[[nodiscard]] QString musicFolder(const QProcessEnvironment& environment, const QString& home);

/** The same for pictures: XDG_PICTURES_DIR, then ~/Pictures, else `home`. */
[[nodiscard]] QString picturesFolder(const QProcessEnvironment& environment, const QString& home);

/** Whether the file name `name` matches one of `patterns` ("*.png"), letter case aside. */
[[nodiscard]] bool matchesPatterns(const QString& name, const QStringList& patterns);

/**
 * What the sheet's field proposes for a listed folder: the folder itself, but nothing for
 * `home` or a folder that holds it, which would take in the whole home (settings, caches,
 * downloads) at a press of Return.
 */
[[nodiscard]] QString proposedFolder(const QString& listed, const QString& home);

/** Which chooser picks a music folder. */
enum class FolderChooserKind {
    Desktop,  // the desktop's own, through the file-chooser portal
    InWindow, // the window's own sheet
};

/**
 * The desktop's chooser picks folders from portal version 3 on; without a portal (no answer)
 * or with an older one the window's own chooser does.
 */
[[nodiscard]] FolderChooserKind chooserFor(std::optional<uint> portalVersion);

/** The portal's handle of the parent window: "x11:<hex id>" on X11, empty elsewhere. */
[[nodiscard]] QString portalParentWindow(const QString& platformName, quintptr windowId);

/** What the desktop's chooser answered. */
struct PortalAnswer {
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    QString folder; // Chosen: a local path
    QString reason; // Failed: why
};

/** Reads the portal's Response: 0 with a local folder URI, 1 cancelled, anything else failed. */
[[nodiscard]] PortalAnswer readPortalResponse(uint response, const QVariantMap& results);

/** The line shown when the desktop's chooser did not open or failed. */
[[nodiscard]] QString desktopChooserFailureText(const QString& reason);

/**
 * Typed text as an absolute clean path: "~" and "~/..." are under `home`, other relative text
 * under `current`. Empty text is `current`.
 */
[[nodiscard]] QString resolveTypedFolder(const QString& text, const QString& current,
                                         const QString& home);

/**
 * A folder's subfolders by name (hidden ones left out), with its files that match `pictures`
 * (none when empty), or why it could not be read.
 */
struct FolderListing {
    QStringList names;
    QStringList pictures;
    QString error;
};
[[nodiscard]] FolderListing listFolder(const QString& folder, const QStringList& pictures = {});

/**
 * The one chooser through which music folders are added, and, made for pictures, the one
 * through which every picture file is chosen (a playlist's cover, an album's, an artist's): the
 * desktop's where the session offers its file-chooser portal, otherwise the window's own
 * sheet, which lists a folder's subfolders (and its pictures) and takes a typed path. A chosen
 * folder or picture goes to `onChosen`; a cancel says nothing; a desktop chooser that fails
 * opens the sheet with the reason. Main thread only.
 */
class FolderChooser final : public QObject {
    Q_OBJECT
    /** What it chooses: "Add Folder" or "Choose Picture", and its button's "Add" or "Choose". */
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)
    /** The listed folder's picture files by name (none for the music folders' chooser). */
    Q_PROPERTY(QStringList pictures READ pictures NOTIFY listingChanged)
    /** The sheet's rows: the subfolders, then the pictures, each a map of `name` and `isFolder`. */
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listingChanged)
    /** The window's own sheet is up. */
    Q_PROPERTY(bool isShown READ isShown NOTIFY isShownChanged)
    /** The desktop's chooser has been asked and has not answered yet. */
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY isAskingChanged)
    /** The folder the sheet lists, and its subfolders' names. */
    Q_PROPERTY(QString folder READ folder NOTIFY listingChanged)
    Q_PROPERTY(QStringList entries READ entries NOTIFY listingChanged)
    /** The text the sheet's field starts with for the listed folder (proposedFolder). */
    Q_PROPERTY(QString proposal READ proposal NOTIFY listingChanged)
    /** A problem the sheet shows under its field; empty when there is none. */
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    struct Options {
        /** Where the portal is asked; absent: the session bus, reached when first asked, so
         * making the chooser never waits on the bus. */
        std::optional<QDBusConnection> bus;
        QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
        /** The start folder's environment and home. */
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString home;
        /** How long the portal may take to say whether it is there. */
        int portalTimeoutMs = 5000;
        /** Chooses a picture file from the pictures folder (pick), not a folder. */
        bool pictures = false;
    };

    explicit FolderChooser(QObject* parent = nullptr);
    FolderChooser(Options options, QObject* parent = nullptr);
    ~FolderChooser() override;

    [[nodiscard]] bool isShown() const noexcept { return mShown; }
    [[nodiscard]] bool isAsking() const noexcept { return mAsking; }
    [[nodiscard]] QString folder() const { return mFolder; }
    [[nodiscard]] QStringList entries() const { return mEntries; }
    /** proposedFolder, but nothing for a folder `listedText` refuses; for pictures, the listed
     * folder itself. */
    [[nodiscard]] QString proposal() const;
    [[nodiscard]] QString message() const { return mMessage; }
    [[nodiscard]] QStringList pictures() const { return mPictures; }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString acceptLabel() const;

    /** The window the desktop's chooser stays above. */
    void setWindow(QWindow* window) { mWindow = window; }

    /** Asks the desktop's chooser, or shows the sheet in the music folder. */
    Q_INVOKABLE void open();
    /**
     * Chooses a picture for `requester`, of the kinds it takes (its patterns), which is
     * answered with the file or told of the cancel; a request still open for another is
     * cancelled first. Pictures only.
     */
    Q_INVOKABLE void pick(vorrata::ImageFileChooser* requester);
    /** Lists `folder` in the sheet (the start folder when empty). */
    Q_INVOKABLE void showFolder(const QString& folder);
    /** The sheet's entry `name` of the listed folder as a path. */
    Q_INVOKABLE QString pathOf(const QString& name) const;
    /** Lists the typed folder; a missing one leaves the listing and says so. */
    Q_INVOKABLE void goTo(const QString& text);
    Q_INVOKABLE void up();
    /** "Add": the typed folder is chosen and the sheet closes; a missing one says so, and so
     * do a folder the music folders hold already and empty text over a folder the field
     * proposes nothing for. For pictures: a typed picture file is chosen, a typed folder is
     * listed, anything else is said. */
    Q_INVOKABLE void accept(const QString& text);
    Q_INVOKABLE void cancel();
    /**
     * The person changed the field's path: what the sheet said of a path (missing, already a
     * music folder, none typed) no longer answers it and goes. Why the desktop's chooser did
     * not open stays.
     */
    Q_INVOKABLE void pathEdited();

    /** A folder was chosen (a local path). */
    std::function<void(const QString&)> onChosen;
    /**
     * What choosing `folder` would say because the music folders already hold it; empty when
     * they do not. The sheet says it and stays open instead of choosing, and says it when it
     * lists such a folder, whose path it no longer proposes.
     */
    std::function<QString(const QString& folder)> listedText;

signals:
    void isShownChanged();
    void isAskingChanged();
    void listingChanged();
    void messageChanged();

private slots:
    void portalResponded(uint response, const QVariantMap& results);

private:
    void askPortal();
    void openPortalChooser();
    void showInWindow(const QString& message);
    void setAsking(bool on);
    void setMessage(const QString& text);
    void finishPortalRequest();
    void acceptPicture(const QString& text);
    void choose(const QString& path);
    void cancelled();
    [[nodiscard]] QString listed(const QString& folder) const;
    [[nodiscard]] QString startFolder() const;

    Options mOptions;
    QPointer<QWindow> mWindow;
    bool mShown = false;
    bool mAsking = false;
    QString mFolder;
    QStringList mEntries;
    QStringList mPictures;
    QPointer<ImageFileChooser> mRequester;
    QStringList mPatterns; // the picture files the requester takes
    QString mMessage;
    QString mListedSaid; // what the listed folder's listedText said
    QString mChooserSaid; // why the desktop's chooser did not open, shown with the sheet
    QString mRequestPath; // the portal request whose Response is awaited
    quint64 mListing = 0; // the listing in force; an older one's result is dropped
    quint64 mRequests = 0;
};

} // namespace vorrata
