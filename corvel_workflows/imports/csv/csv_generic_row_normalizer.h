#pragma once

#include "corvel_workflows/imports/csv/csv_parsed_document.h"
#include "corvel_workflows/imports/csv/import_normalized_row.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvel::workflows {

class ImportRowHasher;

// A normalised row with the field issues it raised.
struct ImportRowNormalization {
    ImportNormalizedRow row;
    QList<ImportFieldIssue> issues;
};

// Normalises the rows of a document under its profile's own rules: row class, listing, currency,
// dates, night count, money bindings and attributes. Built once per document; `normalize` only
// reads it, so workers may share one normaliser, each with its own hasher.
class CsvGenericRowNormalizer {
public:
    explicit CsvGenericRowNormalizer(const CsvParsedDocument& document);

    ImportRowNormalization normalize(const CsvParsedRow& row, ImportRowHasher& hasher) const;
    // The same, written into a default-constructed row in its place, with the issues appended to
    // `issues`: a row is large, and moving it into place costs a good part of normalising it.
    void normalizeInto(const CsvParsedRow& row, ImportRowHasher& hasher,
                       ImportNormalizedRow& normalized, QList<ImportFieldIssue>& issues) const;

private:
    struct Binding {
        CsvComponentBinding binding;
        std::optional<qsizetype> column;
    };
    struct Attribute {
        QString key;
        std::optional<qsizetype> column;
    };

    std::optional<ImportRowClass> rowClassOf(QUtf8StringView cell) const;

    CsvImportProfile m_profile;
    // The profile's row-class texts as UTF-8, compared with a cell's bytes as read.
    std::vector<std::pair<QByteArray, ImportRowClass>> m_rowClassTexts;
    QByteArray m_fingerprintPrefix;  // "<profile id>|<version>|"
    QByteArray m_listingPrefix;      // "listing|<profile id>|"
    QByteArray m_referencePrefix;    // "reference|<profile id>|"
    std::optional<qsizetype> m_rowClassColumn;
    std::optional<qsizetype> m_listingColumn;
    std::optional<qsizetype> m_confirmationColumn;
    std::optional<qsizetype> m_transactionDateColumn;
    std::optional<qsizetype> m_startDateColumn;
    std::optional<qsizetype> m_endDateColumn;
    std::optional<qsizetype> m_currencyColumn;
    std::optional<qsizetype> m_nightCountColumn;
    std::optional<qsizetype> m_bookingDateColumn;
    // Without a currency column: the descriptor's single currency, if it has exactly one.
    std::optional<QString> m_fixedCurrency;
    bool m_fixedCurrencyAccepted = false;
    // The texts every row of the document carries, as rows hold them.
    ImportRowText m_fixedCurrencyText;
    ImportRowText m_profileIdText;
    ImportRowText m_profileVersionText;
    QString m_currencyIssueKey;
    QList<Binding> m_bindings;
    QList<Attribute> m_attributes;
};

}  // namespace corvel::workflows
