#pragma once

#include "account/AccountModel.h"
#include "net/HttpTransport.h"
#include "playback/LoopClock.h"

#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vorrata {

/**
 * The handle field's model: normalises what is typed, answers at once what it can decide here
 * (empty, unchanged, malformed), and otherwise asks the service after a pause in typing. Each
 * change drops the check before it (its request is aborted). Main thread only.
 */
class HandleEntryModel final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    /** "dim", "accent" or "error": the colour the status line is drawn in. */
    Q_PROPERTY(QString tone READ tone NOTIFY statusChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY statusChanged)

public:
    enum class Status {
        Idle,
        Checking,
        Available,
        Unchanged,
        Taken,
        Invalid,
        Reserved,
        TooManyChanges,
        Failed,
    };
    using Check = std::function<QCoro::Task<HandleAvailability>(std::string, std::stop_token)>;

    HandleEntryModel(std::optional<std::string> current, std::chrono::milliseconds debounce,
                     Check check, LoopClock& clock, QObject* parent = nullptr);
    ~HandleEntryModel() override;

    /** Whether a trimmed, lower-cased handle breaks the handle rules. */
    [[nodiscard]] static bool locallyInvalid(const QString& handle);

    [[nodiscard]] QString text() const { return mText; }
    void setText(const QString& text);
    [[nodiscard]] Status status() const noexcept { return mStatus; }
    [[nodiscard]] QString statusName() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString tone() const;
    [[nodiscard]] bool canSave() const noexcept { return mStatus == Status::Available; }
    /** The text trimmed and lower-cased: what is checked and saved. */
    [[nodiscard]] QString normalized() const;
    /** Shows a failed save's error as the status. */
    void markRefused(const ProfileUpdateError& error);

signals:
    void textChanged();
    void statusChanged();

private:
    void evaluate();
    void setStatus(Status status);
    QCoro::Task<void> runCheck(std::string handle, uint64_t generation, std::stop_token stop);

    QString mText;
    Status mStatus = Status::Idle;
    std::optional<std::string> mCurrent;
    std::chrono::milliseconds mDebounce;
    Check mCheck;
    LoopClock* mClock;
    uint64_t mGeneration = 0;
    std::stop_source mStop;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

/** The checks a sign-up form passes before it is sent. */
namespace SignupValidation {
/**
 * The first problem of the form as the message shown for it, or none when it passes: an
 * e-mail address without "@", a password under 8 characters, a blank name, a blank or
 * malformed handle (checked trimmed and lower-cased), in that order.
 */
[[nodiscard]] std::optional<QString> problem(const QString& displayName, const QString& email,
                                             const QString& password, const QString& handle);
} // namespace SignupValidation

/**
 * The sign-in form's rules: what may be submitted, how the button looks, and the typed texts,
 * which outlive a sign-in (the password is cleared only after a sign-in the service took).
 * Main thread only.
 */
class SignInForm final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(double buttonOpacity READ buttonOpacity NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    /** `openUrl` opens a page in the user's browser. */
    SignInForm(AccountModel& account, std::function<void(const QUrl&)> openUrl,
               QObject* parent = nullptr);

    [[nodiscard]] QString email() const { return mEmail; }
    void setEmail(const QString& email);
    [[nodiscard]] QString password() const { return mPassword; }
    void setPassword(const QString& password);
    [[nodiscard]] bool working() const;
    /** Not working, an e-mail with more than blanks and tabs, and any password. */
    [[nodiscard]] bool canSubmit() const;
    [[nodiscard]] double buttonOpacity() const { return canSubmit() || working() ? 1.0 : 0.5; }
    [[nodiscard]] QString buttonLabel() const;

    /** Signs in with the texts exactly as typed, when allowed. */
    Q_INVOKABLE void submit();
    Q_INVOKABLE void openJoin();
    Q_INVOKABLE void openForgot();

signals:
    void changed();

private:
    AccountModel* mAccount;
    std::function<void(const QUrl&)> mOpenUrl;
    QString mEmail;
    QString mPassword;
};

/**
 * The profile block's rules while signed in: the name field and its Save, the handle entry,
 * the photo buttons, busy and the red error line. The file chooser and the picture's
 * preparation are injected; reading the file and preparing it run off the GUI thread.
 * Main thread only.
 */
class ProfileSection final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY changed)
    Q_PROPERTY(bool canSaveHandle READ canSaveHandle NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    /** The placeholder's letter: the display name's first character, upper-cased. */
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString photoLabel READ photoLabel NOTIFY changed)
    Q_PROPERTY(bool removeShown READ removeShown NOTIFY changed)
    Q_PROPERTY(HandleEntryModel* handleEntry READ handleEntry NOTIFY changed)
    /** The profile's picture has arrived and decoded; the placeholder shows until then. */
    Q_PROPERTY(bool photoShown READ photoShown NOTIFY photoChanged)

public:
    /**
     * Gives the chosen file, or nothing when the user cancelled. Without one the section
     * asks its view (fileWanted) and waits for fileChosen.
     */
    using ChooseFile = std::function<QCoro::Task<std::optional<QString>>()>;
    /** JPEG bytes from a picture file's bytes, or absent; runs on a worker. */
    using Prepare = std::function<std::optional<QByteArray>(const QByteArray&)>;
    /**
     * The bytes at a picture address, fetched without credentials under the transport's
     * address rules, or absent.
     */
    using FetchPhoto = std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)>;
    /** The largest profile picture fetched. */
    static constexpr int64_t kMaxPhotoBytes = 8 * 1024 * 1024;
    /**
     * The largest picture file taken for a new photo (a camera's JPEG is well below it): a
     * larger one is refused as too big before it is read.
     */
    static constexpr int64_t kMaxPickedPhotoBytes = 32 * 1024 * 1024;

    ProfileSection(AccountModel& account, LoopClock& clock, ChooseFile chooseFile, Prepare prepare,
                   FetchPhoto fetchPhoto = {}, QObject* parent = nullptr);
    /** A fetcher over `transport`: GET with no Authorization, capped at kMaxPhotoBytes. */
    [[nodiscard]] static FetchPhoto fetchWith(HttpTransport& transport);

    [[nodiscard]] QString name() const { return mName; }
    void setName(const QString& name);
    [[nodiscard]] bool canSaveName() const;
    [[nodiscard]] bool canSaveHandle() const;
    [[nodiscard]] bool busy() const noexcept { return mBusy > 0; }
    [[nodiscard]] QString error() const { return mError; }
    [[nodiscard]] QString initial() const;
    [[nodiscard]] QString photoLabel() const;
    [[nodiscard]] bool removeShown() const;
    [[nodiscard]] HandleEntryModel* handleEntry() const { return mHandle; }
    [[nodiscard]] bool photoShown() const { return !mPhoto.isNull(); }
    /** The decoded picture, null while there is none. */
    [[nodiscard]] QImage photo() const { return mPhoto; }

    Q_INVOKABLE void saveName();
    Q_INVOKABLE void saveHandle();
    Q_INVOKABLE void pickPhoto();
    Q_INVOKABLE void removePhoto();
    /** The view's chooser answered: a local file, or an empty address when cancelled. */
    Q_INVOKABLE void fileChosen(const QUrl& file);

signals:
    void changed();
    void fileWanted();
    void fileAnswered(const QString& path);
    void photoChanged();

private:
    void loadProfile();
    QCoro::Task<void> runEdit(std::function<QCoro::Task<void>()> edit);
    QCoro::Task<void> pickAndUpload();
    QCoro::Task<void> saveHandleTask(std::string handle);
    QCoro::Task<void> loadPhoto(QUrl url, uint64_t generation);

    AccountModel* mAccount;
    LoopClock* mClock;
    ChooseFile mChooseFile;
    Prepare mPrepare;
    std::optional<MeProfile> mShown;
    QString mName;
    int mBusy = 0;
    QString mError;
    QPointer<HandleEntryModel> mHandle;
    FetchPhoto mFetchPhoto;
    QImage mPhoto;
    uint64_t mPhotoGeneration = 0;
};

/** The profile's picture as the section holds it, drawn filling the item. */
class ProfilePhoto : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorrata::ProfileSection* section READ section WRITE setSection NOTIFY sectionChanged)

public:
    explicit ProfilePhoto(QQuickItem* parent = nullptr);
    [[nodiscard]] ProfileSection* section() const { return mSection; }
    void setSection(ProfileSection* section);
    void paint(QPainter* painter) override;

signals:
    void sectionChanged();

private:
    QPointer<ProfileSection> mSection;
};

} // namespace vorrata
