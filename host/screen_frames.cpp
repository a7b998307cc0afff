#include "host/screen_frames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace brimwell::host::screen_frames {

namespace {

int primaryBottomEdge() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0;
    }
    const QRect geometry = primary->geometry();
    return geometry.y() + geometry.height();
}

}  // namespace

FrameRect fromQt(const QRect& rect) {
    return {static_cast<double>(rect.x()),
            static_cast<double>(primaryBottomEdge() - (rect.y() + rect.height())),
            static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

QRect toQt(const FrameRect& frame) {
    const int x = static_cast<int>(std::lround(frame.x));
    const int width = static_cast<int>(std::lround(frame.width));
    const int height = static_cast<int>(std::lround(frame.height));
    const int y = primaryBottomEdge() - static_cast<int>(std::lround(frame.y)) - height;
    return {x, y, width, height};
}

QList<FrameRect> availableAreas() {
    QList<FrameRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(fromQt(screen->availableGeometry()));
    }
    return areas;
}

std::optional<FrameRect> areaOf(const QWidget* window) {
    const QScreen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen == nullptr) {
        return std::nullopt;
    }
    return fromQt(screen->availableGeometry());
}

FrameRect windowFrame(const QWidget* window) {
    return fromQt(window->frameGeometry());
}

void setWindowFrame(QWidget* window, const FrameRect& frame) {
    // Decorations are known once the window has a native window; before that
    // the frame is the window's own area.
    const QWindow* native = window->windowHandle();
    const QMargins margins = native != nullptr ? native->frameMargins() : QMargins();
    window->setGeometry(toQt(frame).marginsRemoved(margins));
}

bool placementRefused() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace brimwell::host::screen_frames
