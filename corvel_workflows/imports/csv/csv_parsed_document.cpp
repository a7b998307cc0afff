#include "corvel_workflows/imports/csv/csv_parsed_document.h"

#include <utility>

namespace corvel::workflows {

std::optional<QUtf8StringView> CsvParsedRow::value(QStringView key) const {
    const qsizetype column = table_->columnKeys.indexOf(key);
    if (column < 0) {
        return std::nullopt;
    }
    return cell(column);
}

QMap<QString, QString> CsvParsedRow::values() const {
    QMap<QString, QString> map;
    for (qsizetype column = 0; column < table_->columnKeys.size(); ++column) {
        map.insert(table_->columnKeys[column], cell(column).toString());
    }
    return map;
}

CsvParsedDocument::CsvParsedDocument(CsvImportProfile profile, QString delimiter,
                                     QStringList normalizedHeaderKeys,
                                     QStringList unknownHeaderKeys,
                                     QList<ImportResultCode> resultCodes,
                                     csv_parsed_detail::Table table)
    : body_(std::make_shared<const Body>(
          Body{std::move(profile), std::move(delimiter), std::move(normalizedHeaderKeys),
               std::move(unknownHeaderKeys), std::move(resultCodes), std::move(table)})) {}

std::optional<qsizetype> CsvParsedDocument::columnOf(QStringView key) const {
    const qsizetype column = body_->table.columnKeys.indexOf(key);
    if (column < 0) {
        return std::nullopt;
    }
    return column;
}

}  // namespace corvel::workflows
