#include "host/desktop_pdf_renderer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace brimwell::host {

namespace {

// The page comes drawn on a transparent bitmap; the image shows it on white.
// Done by hand: a painter converts every pixel through premultiplied form,
// which costs more than drawing the page.
void placePageOnWhite(QImage& page) {
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const quint32 pixel = line[x];
            const quint32 alpha = pixel >> 24;
            const quint32 background = 255 - alpha;
            const auto over = [alpha, background](quint32 channel) {
                return (channel * alpha + 255 * background + 127) / 255;
            };
            line[x] = 0xff000000u | (over((pixel >> 16) & 0xff) << 16) |
                      (over((pixel >> 8) & 0xff) << 8) | over(pixel & 0xff);
        }
    }
    page.reinterpretAsFormat(QImage::Format_RGB32);
}

}  // namespace

std::expected<DesktopPDFRenderer::Page, DesktopPDFRenderer::Failure> DesktopPDFRenderer::render(
    const QByteArray& bytes, qint64 pageIndex, qint64 maximumDimension) {
    if (bytes.isEmpty() || bytes.size() > maximumBytes) {
        return std::unexpected(Failure::invalidDocument);
    }
    QByteArray source = bytes;
    QBuffer buffer(&source);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    // A random-access device loads at once.
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready) {
        return std::unexpected(document.error() == QPdfDocument::Error::IncorrectPassword
                                   ? Failure::lockedDocument
                                   : Failure::invalidDocument);
    }
    const int pageCount = document.pageCount();
    if (pageCount < 1 || pageCount > 10000 || pageIndex < 0 || pageIndex >= pageCount) {
        return std::unexpected(Failure::invalidPage);
    }
    if (maximumDimension < 64 || maximumDimension > 4096) {
        return std::unexpected(Failure::invalidSize);
    }
    // The page's displayed size: its crop box, turned by its rotation.
    const QSizeF points = document.pagePointSize(static_cast<int>(pageIndex));
    if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() <= 0 ||
        points.height() <= 0) {
        return std::unexpected(Failure::invalidSize);
    }
    const double scale =
        static_cast<double>(maximumDimension) / std::max(points.width(), points.height());
    const qint64 width =
        std::max<qint64>(1, static_cast<qint64>(std::ceil(points.width() * scale)));
    const qint64 height =
        std::max<qint64>(1, static_cast<qint64>(std::ceil(points.height() * scale)));
    if (width * height > maximumPixels) {
        return std::unexpected(Failure::renderFailed);
    }
    const QSize size(static_cast<int>(width), static_cast<int>(height));
    QImage page = document.render(static_cast<int>(pageIndex), size);
    if (page.isNull() || page.size() != size || page.format() != QImage::Format_ARGB32) {
        return std::unexpected(Failure::renderFailed);
    }
    placePageOnWhite(page);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    if (!writer.write(page)) {
        return std::unexpected(Failure::renderFailed);
    }
    return Page{png, pageCount, size.width(), size.height()};
}

}  // namespace brimwell::host
