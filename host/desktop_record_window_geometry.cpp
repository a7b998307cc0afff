#include "host/desktop_record_window_geometry.h"

#include <algorithm>
#include <cmath>

namespace brimwell::host {

namespace {

double distanceToArea(const FrameRect& area, double x, double y) {
    const double dx = std::max({area.minX() - x, 0.0, x - area.maxX()});
    const double dy = std::max({area.minY() - y, 0.0, y - area.maxY()});
    return dx * dx + dy * dy;
}

int areaColumns(const FrameRect& area) {
    return std::max(
        0, static_cast<int>(std::floor(area.width / DesktopRecordWindowGeometry::minimumWidth)));
}

int areaRows(const FrameRect& area) {
    return std::max(
        0, static_cast<int>(std::floor(area.height / DesktopRecordWindowGeometry::minimumHeight)));
}

}  // namespace

FrameRect DesktopRecordWindowGeometry::recover(const FrameRect& frame,
                                               const QList<FrameRect>& areas) {
    if (areas.isEmpty()) {
        return frame;
    }
    const double centreX = frame.x + frame.width / 2;
    const double centreY = frame.y + frame.height / 2;
    const FrameRect* target = &areas.front();
    double nearest = distanceToArea(*target, centreX, centreY);
    for (const FrameRect& area : areas) {
        const double distance = distanceToArea(area, centreX, centreY);
        if (distance < nearest) {
            nearest = distance;
            target = &area;
        }
    }
    const double width = std::min(target->width, std::max(minimumWidth, frame.width));
    const double height = std::min(target->height, std::max(minimumHeight, frame.height));
    return {std::min(target->maxX() - width, std::max(frame.minX(), target->minX())),
            std::min(target->maxY() - height, std::max(frame.minY(), target->minY())), width,
            height};
}

std::optional<QList<FrameRect>> DesktopRecordWindowGeometry::arrange(
    int count, const QList<FrameRect>& areas) {
    if (count < 1) {
        return QList<FrameRect>();
    }
    qint64 capacity = 0;
    for (const FrameRect& area : areas) {
        capacity += static_cast<qint64>(areaColumns(area)) * areaRows(area);
    }
    if (areas.isEmpty() || capacity < count) {
        return std::nullopt;
    }
    QList<FrameRect> frames;
    for (const FrameRect& area : areas) {
        const int columnCapacity = areaColumns(area);
        const int rowCapacity = areaRows(area);
        const int n =
            std::min(columnCapacity * rowCapacity, count - static_cast<int>(frames.size()));
        if (n <= 0) {
            continue;
        }
        int columns = static_cast<int>(std::ceil(std::sqrt(area.width * n / area.height)));
        columns = std::clamp(columns, 1, columnCapacity);
        while ((n + columns - 1) / columns > rowCapacity) {
            ++columns;
        }
        const int rows = (n + columns - 1) / columns;
        const double cellWidth = std::floor(area.width / columns);
        const double cellHeight = std::floor(area.height / rows);
        for (int k = 0; k < n; ++k) {
            const int column = k % columns;
            const int row = k / columns;
            frames.append({area.minX() + column * cellWidth, area.maxY() - (row + 1) * cellHeight,
                           cellWidth, cellHeight});
        }
        if (frames.size() == count) {
            break;
        }
    }
    return frames;
}

}  // namespace brimwell::host
