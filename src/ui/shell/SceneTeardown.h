#pragma once

class QQuickWindow;

namespace vorrata {

/**
 * Takes a window's scene down ahead of the window, in the order that lets Qt free what its
 * pictures hold: the items first, while the window's render loop still runs; then the picture
 * cache; then, with the software renderer, one more synchronization of the emptied scene (it
 * frees a dropped texture only there, never once its render loop has stopped); and last the
 * window is hidden, which stops its rendering before anything else goes. The window itself is
 * left to its owner, empty. Main thread.
 */
void releaseScene(QQuickWindow& window);

} // namespace vorrata
