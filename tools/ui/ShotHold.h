#pragma once

#include <functional>
#include <string>

class QImage;
class QQuickWindow;

namespace vorrata {
class Application;
}

namespace vorrata::shot {

/**
 * What a held window prints of one picture, as one line of JSON: the file, the route the
 * window shows ("devices", "device:ID", ...), the open device page's summary line (empty
 * without one) and the library's playlist names (the sidebar's rows).
 */
[[nodiscard]] std::string holdLine(const std::string& file, const QImage& picture,
                                   vorrata::Application& application, QQuickWindow& window);

/**
 * Keeps the program running for `seconds` (or until it is asked to quit): after each change
 * of the shown route, library reload or change of the device settings' revision, `settle`
 * waits for the window to draw it, and a new picture is written beside `firstFile`
 * (NAME-1.png, NAME-2.png, ...) and printed as a holdLine. The first picture, already written
 * as `firstFile`, is printed first. False when a picture could not be written.
 */
bool holdWindow(vorrata::Application& application, QQuickWindow& window,
                const std::string& firstFile, const QImage& firstPicture, int seconds,
                const std::function<void()>& settle);

} // namespace vorrata::shot
