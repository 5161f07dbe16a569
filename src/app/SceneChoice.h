#pragma once

#include <QByteArray>

#include <memory>

namespace vorrata {

/** What decides how the window draws, read before the application is made. */
struct SceneFacts {
    /** The window will be on an X display: no other platform was asked for, and one answers. */
    bool onX = false;
    /** The user named a scene graph or graphics API (QT_QUICK_BACKEND, QSG_RHI_BACKEND). */
    bool sceneNamed = false;
    /** The GL library was told to draw in software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER). */
    bool softwareGlAsked = false;
    /** The X server can give GL a graphics card. */
    bool hardwareGl = false;
};

/**
 * Whether the window draws with Qt Quick's software renderer rather than through GL. Where
 * the only GL is a software rasteriser, drawing every frame whole through it costs far more
 * than the software renderer, which paints only what changed and loads no shader compiler; the
 * views then draw their glows from pictures. A scene graph the user named is theirs, and off X
 * nothing is known, so both keep Qt's own choice.
 */
[[nodiscard]] bool drawsInSoftware(const SceneFacts& facts) noexcept;

/** Whether the GL library reads `value` of LIBGL_ALWAYS_SOFTWARE as on: 1, true, yes, y. */
[[nodiscard]] bool softwareGlOn(const QByteArray& value) noexcept;
/** Whether GALLIUM_DRIVER's `value` names one of the GL library's software rasterisers. */
[[nodiscard]] bool softwareGallium(const QByteArray& value) noexcept;

/**
 * Whether `platform` (QT_QPA_PLATFORM) leaves the program on X: unset, or the xcb platform.
 */
[[nodiscard]] bool asksForX(const QByteArray& platform) noexcept;

class XServerGl;

/**
 * The facts of this process: its environment and its display's X server, whose connection is
 * kept in `keep` when given.
 */
[[nodiscard]] SceneFacts sceneFacts(std::unique_ptr<XServerGl>* keep = nullptr);

/**
 * Chooses how the window draws; call before the application is made. To draw in software, the
 * X platform is told to load no GL (QT_XCB_GL_INTEGRATION=none, unless the user set it), which
 * would otherwise load a driver and its shader compiler as it opens the display.
 */
void chooseScene();

/**
 * Sets the software scene graph where chooseScene chose it and the application is on X, takes
 * back the variable chooseScene set and closes its connection to the server; call after the
 * application is made and before its first window. Returns whether it set the software scene graph.
 */
bool useChosenScene();

} // namespace vorrata
