#pragma once

// A web view draws the engine's frames through a Qt Quick widget of its own, which renders only
// while it shows, and the engine counts a frame as done only once that widget has rendered it. A
// frame handed over as the view hides (its page left, its window closed) would stay outstanding:
// the engine then keeps its frame clock ticking sixty times a second until the view shows again.
// Part of the web module.

class QWebEngineView;

namespace talvo {

// From now on, a frame the engine hands `view` while it is hidden is rendered off screen at once,
// which completes it, so nothing ticks while no window shows the view.
void completeFramesWhileHidden(QWebEngineView *view);

} // namespace talvo
