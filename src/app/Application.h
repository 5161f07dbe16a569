#pragma once

#include <QObject>
#include <chrono>
#include <memory>

class QQmlApplicationEngine;

namespace vorrata {

/** A temporary older than this in the image folders is left over from a killed write. */
inline constexpr std::chrono::hours kStaleImageTemporaryAge{1};

/**
 * Deletes the stale temporaries of killed image writes from the album-art and artist-image
 * folders (removeStaleAtomicTemporaries); nothing else there. Logs a failure; never throws
 * but bad_alloc. Start-up calls it before anything writes images.
 */
void removeStaleImageTemporaries();

/**
 * Builds every long-lived object of the program once, in a fixed order, wires them
 * together and opens the window. Main thread only.
 */
class Application final : public QObject {
    Q_OBJECT

public:
    Application();
    ~Application() override;

    /** Loads the views and opens the window. Returns false when the views cannot load. */
    [[nodiscard]] bool start();

private:
    std::unique_ptr<QQmlApplicationEngine> mEngine;
};

} // namespace vorrata
