#pragma once

#include <QObject>
#include <memory>

class QQmlApplicationEngine;

namespace vorrata {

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
