#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vorrata {

class AddLinkCardModel;

/** The song an add link names: a share or a recording, by its seven-character token. */
struct AddLinkTarget {
    enum class Kind { Share, Recording };
    Kind kind = Kind::Share;
    QString token;

    friend bool operator==(const AddLinkTarget&, const AddLinkTarget&) = default;
};

namespace AddLink {

/** The custom scheme of add links. */
inline constexpr const char* kScheme = "vorrata";

/**
 * The target an add link names, or none: "vorrata://add/T" and "vorrata://add/r/T", or the
 * same paths under "/add" on `webHost` over https. Scheme and host match in any case; the
 * path and the seven-letter-or-digit token are exact; a port or user part gives none. Pure.
 */
[[nodiscard]] std::optional<AddLinkTarget> parse(const QUrl& url, const QString& webHost);
/**
 * `parse` of the link as it was written. A percent escape in its path gives none: a URL
 * value has already decoded escapes of plain letters and digits.
 */
[[nodiscard]] std::optional<AddLinkTarget> parse(const QString& link, const QString& webHost);

/** The custom-scheme link of `target`. */
[[nodiscard]] QUrl url(const AddLinkTarget& target);

/**
 * The add links in what a second start of the program sent: at most `kMaxIntake` bytes are
 * read, one link per line, and only lines that `parse` accepts are kept, so a web-form link
 * reaches the card as it does from the first start's arguments.
 */
[[nodiscard]] QList<QUrl> linksFromIntake(const QByteArray& bytes, const QString& webHost);
inline constexpr qsizetype kMaxIntake = 4096;

} // namespace AddLink

/** The add link whose card is to be shown, if any. Main thread only. */
class AddLinkModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingToken READ pendingToken NOTIFY pendingChanged)
    Q_PROPERTY(bool pendingIsRecording READ pendingIsRecording NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingKey READ pendingKey NOTIFY pendingChanged)

public:
    explicit AddLinkModel(QString webHost, QObject* parent = nullptr);

    [[nodiscard]] const std::optional<AddLinkTarget>& pending() const noexcept { return mPending; }
    [[nodiscard]] bool hasPending() const noexcept { return mPending.has_value(); }
    [[nodiscard]] QString pendingToken() const { return mPending ? mPending->token : QString(); }
    [[nodiscard]] bool pendingIsRecording() const noexcept {
        return mPending && mPending->kind == AddLinkTarget::Kind::Recording;
    }
    /**
     * The pending link as one value for the card's owner, "share:T" or "recording:T"; empty
     * without one.
     */
    [[nodiscard]] QString pendingKey() const;

    /** Makes the link pending when it is an add link other than the pending one. */
    Q_INVOKABLE void handle(const QString& link);
    /** The card closed. */
    Q_INVOKABLE void clear();
    /** Whether `target` is the pending link. */
    [[nodiscard]] bool isPending(const AddLinkTarget& target) const { return mPending == target; }

    /** Makes the card's model for a link; the program sets it up with its operations. */
    using CardFactory = std::function<AddLinkCardModel*(const AddLinkTarget&)>;
    void setCardFactory(CardFactory factory) { mCardFactory = std::move(factory); }
    /**
     * A new card model for the pending link, owned by the caller (the card view), or null
     * without one or without a factory.
     */
    Q_INVOKABLE QObject* createCard();

signals:
    void pendingChanged();

private:
    QString mWebHost;
    std::optional<AddLinkTarget> mPending;
    CardFactory mCardFactory;
};

} // namespace vorrata
