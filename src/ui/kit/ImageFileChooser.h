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
 * Asks the user for one picture file. The view answers `openRequested` with its file dialog
 * (PNG and JPEG only) and reports back through answer() or cancel(); tests derive and answer
 * at once. A second request replaces a first still unanswered. Main thread only.
 */
class ImageFileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)

public:
    /** The chosen local path, or none when the user cancelled. */
    using Done = std::function<void(std::optional<QString>)>;

    explicit ImageFileChooser(QObject* parent = nullptr);
    ~ImageFileChooser() override;

    [[nodiscard]] static QStringList nameFilters();

    virtual void choose(Done done);

    /** The dialog's file; a URL that is not a local file counts as cancelled. */
    Q_INVOKABLE void answer(const QUrl& file);
    Q_INVOKABLE void cancel();

signals:
    void openRequested();

private:
    Done mDone;
};

} // namespace vorrata
