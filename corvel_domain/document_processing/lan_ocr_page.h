#pragma once

#include "corvel_domain/document_processing/extraction_text_line.h"

#include <QList>
#include <QString>

namespace corvel::domain {

// One page recognised by the OCR service.
class LanOcrPage {
public:
    LanOcrPage(int index, int width, int height, QList<ExtractionTextLine> lines,
               bool fromPdfTextLayer)
        : index_(index),
          width_(width),
          height_(height),
          lines_(std::move(lines)),
          fromPdfTextLayer_(fromPdfTextLayer) {}

    int index() const { return index_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const QList<ExtractionTextLine>& lines() const { return lines_; }
    // True when the text came from the PDF's own text layer rather than the OCR model.
    bool fromPdfTextLayer() const { return fromPdfTextLayer_; }

    // The line texts joined with "\n".
    QString text() const;
    QString toString() const;

private:
    int index_;
    int width_;
    int height_;
    QList<ExtractionTextLine> lines_;
    bool fromPdfTextLayer_;
};

}  // namespace corvel::domain
