#pragma once

#include <QList>

#include <optional>

namespace brimwell::host {

// A window frame or screen area in desktop points: origin at the bottom-left
// corner of the primary screen, y growing upwards.
struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The frame rules of record windows. Pure functions; the first area is
// preferred where the rules tie.
class DesktopRecordWindowGeometry {
public:
    // The smallest useful window, and the cell from which arrange counts.
    static constexpr double minimumWidth = 480;
    static constexpr double minimumHeight = 360;

    // Moves and shrinks `frame` into the area nearest to its centre.
    static FrameRect recover(const FrameRect& frame, const QList<FrameRect>& areas);
    // `count` frames laid out as grids over the areas, or nullopt when the
    // areas cannot hold that many windows of the smallest useful size.
    static std::optional<QList<FrameRect>> arrange(int count, const QList<FrameRect>& areas);
};

}  // namespace brimwell::host
