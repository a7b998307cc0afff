#include "corvel_domain/document_processing/lan_ocr_page.h"

#include <QStringList>

namespace corvel::domain {

QString LanOcrPage::text() const {
    QStringList texts;
    texts.reserve(lines_.size());
    for (const ExtractionTextLine& line : lines_) {
        texts.append(line.text());
    }
    return texts.join(QLatin1Char('\n'));
}

QString LanOcrPage::toString() const {
    return QStringLiteral("LanOcrPage(index: %1, lines: %2)").arg(index_).arg(lines_.size());
}

}  // namespace corvel::domain
