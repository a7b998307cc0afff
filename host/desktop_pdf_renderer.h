#pragma once

#include <QByteArray>

#include <expected>

namespace brimwell::host {

// Draws one page of a PDF held in memory into a PNG image on white, its
// longer side a given number of pixels. Safe to call on any thread; the
// document is only read.
class DesktopPDFRenderer {
public:
    static constexpr qsizetype maximumBytes = 52428800;
    static constexpr qint64 maximumPixels = 16777216;

    struct Page {
        QByteArray png;
        int pageCount = 0;
        int width = 0;
        int height = 0;
    };

    enum class Failure { invalidDocument, lockedDocument, invalidPage, invalidSize, renderFailed };

    static std::expected<Page, Failure> render(const QByteArray& bytes, qint64 pageIndex,
                                               qint64 maximumDimension);
};

}  // namespace brimwell::host
