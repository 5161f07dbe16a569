#pragma once

#include "ui/library/LibraryEditChain.h"

#include "library/Playlist.h"
#include "ui/library/LibraryValues.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/OpenSheets.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace vorrata {

/**
 * The playlist details sheet: a private copy of the name, description, tags and cover fields,
 * the cover as it will look, and Save, which trims the description, writes everything through
 * the library model once (it renames only when the name changed, then reloads) and closes;
 * a save that did not store them leaves the sheet open on the form, saying why. Cancel closes
 * without writing. Handed the window's sheets, it is one of them while it lives, the cover
 * editor's work included. Main thread only.
 */
class PlaylistDetailsModel : public QObject, public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryEditChain* edits READ edits WRITE setEdits NOTIFY editsChanged FINAL)
    Q_PROPERTY(vorrata::OpenSheets* sheets READ sheets WRITE setSheets NOTIFY sheetsChanged FINAL)
    /** The playlist as the sheet opened with it; setting it resets every field. */
    Q_PROPERTY(vorrata::PlaylistValue playlist READ playlist WRITE setPlaylist NOTIFY
                   playlistChanged FINAL)
    Q_PROPERTY(QString name MEMBER mName NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString description MEMBER mDescription NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QStringList tags MEMBER mTags NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool coverShadow MEMBER mCoverShadow NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool isSystem READ isSystem NOTIFY playlistChanged FINAL)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged FINAL)
    /** Why the last save did not store the details; empty before and after a stored one. */
    Q_PROPERTY(QString failureText READ failureText NOTIFY savingChanged FINAL)
    Q_PROPERTY(bool showingCover MEMBER mShowingCover NOTIFY showingCoverChanged FINAL)
    /**
     * The cover row's preview: a playlist of its own id with the edited name and cover fields
     * only, so it shows the custom cover or the placeholder.
     */
    Q_PROPERTY(vorrata::PlaylistValue preview READ preview NOTIFY fieldsChanged FINAL)
    /** "Edit Cover" while a background is set, else "Add Cover". */
    Q_PROPERTY(QString coverActionTitle READ coverActionTitle NOTIFY fieldsChanged FINAL)

public:
    /** Writes the details; the failure's description when they were not stored. */
    using Save = std::function<QCoro::Task<std::optional<std::string>>(PlaylistDetails details)>;

    explicit PlaylistDetailsModel(QObject* parent = nullptr);
    ~PlaylistDetailsModel() override;

    [[nodiscard]] LibraryEditChain* edits() const;
    void setEdits(LibraryEditChain* edits);
    [[nodiscard]] OpenSheets* sheets() const { return mSheets.data(); }
    void setSheets(OpenSheets* sheets);
    /** Writes through `save` instead of the library (tests). */
    void useSave(Save save) { mSave = std::move(save); }
    [[nodiscard]] PlaylistValue playlist() const;
    void setPlaylist(const PlaylistValue& playlist);
    /**
     * Takes the playlist and resets every field to it; the same playlist, handed again while
     * the form holds changes (the library read again under the sheet), leaves the form as
     * the person made it.
     */
    void setPlaylistValue(Playlist playlist);
    [[nodiscard]] bool isSystem() const;
    [[nodiscard]] bool isSaving() const noexcept { return mSaving; }
    [[nodiscard]] QString failureText() const { return mFailureText; }
    [[nodiscard]] PlaylistValue preview() const;
    [[nodiscard]] QString coverActionTitle() const;
    static constexpr const char* kPreviewId = "details-cover-preview";

    /**
     * Starts the save; a second press while one runs does nothing. A picture chosen for the
     * cover and still waiting for its crop is applied first (applyPendingPicture), and the save
     * writes once it is; a crop that could not be written leaves the sheet open, not saved.
     */
    Q_INVOKABLE void save();
    /**
     * What Save asks first: true when it started applying a picture that waits for its crop,
     * whose end it then reports through pictureApplied. The cover editor sets it.
     */
    void setApplyPendingPicture(std::function<bool()> apply) {
        mApplyPendingPicture = std::move(apply);
    }
    /** The crop a save waits for was written (`written`) or failed. */
    void pictureApplied(bool written);
    /** Whether a picture chosen for the cover waits for its crop; the cover editor sets it. */
    void setPicturePending(std::function<bool()> pending) { mPicturePending = std::move(pending); }
    /** Closes without writing (not while a save runs). */
    Q_INVOKABLE void cancel();

    /** The cover fields the cover editor reads and writes; a setter notifies on a change. */
    [[nodiscard]] QString nameText() const { return mName; }
    [[nodiscard]] const std::optional<std::string>& coverBgPath() const { return mCoverBgPath; }
    void setCoverBgPath(std::optional<std::string> path);
    [[nodiscard]] const std::optional<std::string>& coverFont() const { return mCoverFont; }
    void setCoverFont(std::optional<std::string> key);
    [[nodiscard]] const std::optional<std::string>& coverFontColor() const {
        return mCoverFontColor;
    }
    void setCoverFontColor(std::optional<std::string> color);
    [[nodiscard]] bool coverShadow() const noexcept { return mCoverShadow; }
    void setCoverShadow(bool shadow);
    [[nodiscard]] const CoverTitleStyle& titleStyle() const noexcept { return mTitleStyle; }
    void setTitleStyle(const CoverTitleStyle& style);

    /** The details a save writes from the current fields. */
    [[nodiscard]] PlaylistDetails details() const;

    /** Changed: a field or the cover differs from the playlist's, or a picture waits. */
    [[nodiscard]] State formState() const override;
    [[nodiscard]] QString sheetName() const override { return QStringLiteral("Playlist Details"); }
    void saveForQuit(std::function<void(bool stored)> done) override;

signals:
    void editsChanged();
    void sheetsChanged();
    void playlistChanged();
    void fieldsChanged();
    void savingChanged();
    void showingCoverChanged();
    /** The sheet is done: saved or cancelled. */
    void closed();

private:
    QCoro::Task<> runSave(PlaylistDetails details);
    void saveEnded(const std::optional<std::string>& failure);

    QPointer<LibraryEditChain> mEdits;
    QPointer<OpenSheets> mSheets;
    SheetSaves mQuitSaves;
    QString mFailureText;
    // The details as the playlist held them when the form was last reset to it.
    PlaylistDetails mOpened;
    std::function<bool()> mPicturePending;
    Save mSave;
    Playlist mPlaylist{};
    QString mName;
    QString mDescription;
    QStringList mTags;
    std::optional<std::string> mCoverBgPath;
    std::optional<std::string> mCoverFont;
    std::optional<std::string> mCoverFontColor;
    bool mCoverShadow = true;
    CoverTitleStyle mTitleStyle;
    bool mSaving = false;
    bool mShowingCover = false;
    std::function<bool()> mApplyPendingPicture;
    bool mAwaitingPicture = false; // the save waits for the chosen picture's crop
};

} // namespace vorrata
