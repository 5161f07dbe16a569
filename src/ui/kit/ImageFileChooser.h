#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vorrata {

/**
 * Asks the user for one picture file (PNG and JPEG only). The program's picture chooser, when
 * one is set, takes each request and reports back through answer() or cancel(); without one,
 * `openRequested` asks whoever listens (tests derive and answer at once). A second request
 * replaces a first still unanswered. Main thread only.
 */
class ImageFileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)
    /** The file names it takes, as globs ("*.png"); PNG and JPEG unless told otherwise. */
    Q_PROPERTY(QStringList patterns READ patterns WRITE setPatterns NOTIFY patternsChanged FINAL)

public:
    /** The chosen local path, or none when the user cancelled. */
    using Done = std::function<void(std::optional<QString>)>;

    explicit ImageFileChooser(QObject* parent = nullptr);
    ~ImageFileChooser() override;

    [[nodiscard]] static QStringList nameFilters();
    /** The globs of filters such as "Images (*.png *.jpg)", in their order: "*.png", "*.jpg". */
    [[nodiscard]] static QStringList patternsIn(const QStringList& nameFilters);
    [[nodiscard]] QStringList patterns() const { return mPatterns; }
    void setPatterns(const QStringList& patterns);

    /** Whoever chooses pictures for every chooser of the process; empty: none. */
    using Picker = std::function<void(ImageFileChooser& asking)>;
    static void setPicker(Picker picker);

    virtual void choose(Done done);

    /** The dialog's file; a URL that is not a local file counts as cancelled. */
    Q_INVOKABLE void answer(const QUrl& file);
    Q_INVOKABLE void cancel();

signals:
    void openRequested();
    void patternsChanged();

private:
    Done mDone;
    QStringList mPatterns = patternsIn(nameFilters());
};

} // namespace vorrata
