#pragma once

#include "host/desktop_record_window_geometry.h"

#include <QList>
#include <QRect>

#include <optional>

class QWidget;

namespace brimwell::host::screen_frames {

// Record window frames are kept bottom-left and y-up, like the desktop's own
// frames; Qt's are top-left and y-down. The two meet at the bottom edge of
// the primary screen.
FrameRect fromQt(const QRect& rect);
QRect toQt(const FrameRect& frame);

// The available area of every screen (without panels and docks), in Qt's
// screen order, primary first.
QList<FrameRect> availableAreas();
// The available area of the screen a window is on.
std::optional<FrameRect> areaOf(const QWidget* window);

// The window's outer frame, decorations included.
FrameRect windowFrame(const QWidget* window);
void setWindowFrame(QWidget* window, const FrameRect& frame);

// Wayland lets no client place its windows or learn their state.
bool placementRefused();

}  // namespace brimwell::host::screen_frames
