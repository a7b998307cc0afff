#include "host/desktop_pdf_renderer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace brimwell::host {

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
    const QImage drawn = document.render(static_cast<int>(pageIndex), size);
    if (drawn.isNull() || drawn.size() != size) {
        return std::unexpected(Failure::renderFailed);
    }
    // The page is drawn on a transparent bitmap; the image shows it on white.
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(0, 0, drawn);
    }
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
