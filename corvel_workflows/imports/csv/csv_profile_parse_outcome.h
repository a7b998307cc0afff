#pragma once

#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_workflows/imports/csv/csv_parsed_document.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvel::workflows {

// The result of one parse: a document, or a code with what detection found out.
struct CsvProfileParseOutcome {
    // Present only on success.
    std::optional<CsvParsedDocument> document;
    // Present only on refusal.
    std::optional<ImportResultCode> code;
    // The delimiter, or "undetected", or "ambiguous".
    QString delimiter;
    qint64 rowCount = 0;
    // Empty where the step did not get that far.
    QStringList normalizedHeaderKeys;
    QStringList unknownHeaderKeys;
    QStringList missingHeaderKeys;
};

}  // namespace corvel::workflows
