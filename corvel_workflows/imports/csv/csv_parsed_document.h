#pragma once

#include "corvel_workflows/imports/contracts/import_result_code.h"
#include "corvel_workflows/imports/csv/csv_import_profile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUtf8StringView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvel::workflows {

namespace csv_parsed_detail {

// Where one kept cell's text lies: in the decoded file text, or (for a quoted cell whose doubled
// quotes had to be undone) in the document's own buffer of rewritten cells.
struct Cell {
    std::uint32_t offset;
    std::uint32_t size;  // kRewritten set: the text lies in the rewritten buffer
};
inline constexpr std::uint32_t kRewritten = 0x80000000u;

// The rows read by one pass over a stretch of the text: a text read in parallel has one per
// stretch, in file order.
struct Segment {
    qsizetype firstRow = 0;
    qsizetype rowCount = 0;
    // Doubled quotes undone, for the cells of this segment that had them.
    QByteArray rewritten;
    // rowCount x columnKeys.size() cells, row by row, in the table's block.
    Cell* cells = nullptr;
};

struct Table {
    QByteArray source;  // keeps the decoded text alive
    const char* text = nullptr;
    QStringList columnKeys;
    qsizetype rowCount = 0;
    std::vector<Segment> segments;
    // The cells of every segment. Allocated once for the most rows the text can hold and never
    // cleared: fresh memory is only touched as rows are written.
    std::unique_ptr<Cell[]> cells;
};

}  // namespace csv_parsed_detail

// One data record of a parsed CSV file, holding only the columns that the profile keeps. A
// light view: it stays valid as long as a copy of its document lives.
class CsvParsedRow {
public:
    // The record's position in the file with the header as 1, so the first data record is 2. A
    // record over several lines counts once; records whose cells are all empty are not counted.
    qint64 rowIndex() const { return row_ + 2; }

    // The cell of a kept column, exactly as read (an empty cell gives an empty text); none for a
    // key that is not kept or whose column the file does not have.
    std::optional<QUtf8StringView> value(QStringView key) const;
    // The cell of column `column` of the document's columnKeys().
    QUtf8StringView cell(qsizetype column) const {
        const csv_parsed_detail::Cell& c = cells_[column];
        if ((c.size & csv_parsed_detail::kRewritten) != 0) {
            return QUtf8StringView(rewritten_ + c.offset, c.size & ~csv_parsed_detail::kRewritten);
        }
        return QUtf8StringView(table_->text + c.offset, c.size);
    }
    // Every kept cell as a map from key to text (allocates; for inspection, not hot loops).
    QMap<QString, QString> values() const;

private:
    friend class CsvParsedDocument;
    CsvParsedRow(const csv_parsed_detail::Table* table, const csv_parsed_detail::Segment& segment,
                 qsizetype row)
        : table_(table),
          cells_(segment.cells + (row - segment.firstRow) * table->columnKeys.size()),
          rewritten_(segment.rewritten.constData()),
          row_(row) {}

    const csv_parsed_detail::Table* table_;
    const csv_parsed_detail::Cell* cells_;
    const char* rewritten_;
    qsizetype row_;
};

// A CSV file read under exactly one certified profile. Guest, contact and unknown columns were
// dropped while it was read; unknown header texts appear only as "unknown_header_" tokens.
// Immutable; copies share one body.
class CsvParsedDocument {
public:
    CsvParsedDocument(CsvImportProfile profile, QString delimiter, QStringList normalizedHeaderKeys,
                      QStringList unknownHeaderKeys, QList<ImportResultCode> resultCodes,
                      csv_parsed_detail::Table table);

    const CsvImportProfile& profile() const { return body_->profile; }
    const QString& delimiter() const { return body_->delimiter; }
    // Sorted: recognised keys that are neither ignored nor sensitive.
    const QStringList& normalizedHeaderKeys() const { return body_->normalizedHeaderKeys; }
    // Sorted "unknown_header_" tokens, one per unrecognised column.
    const QStringList& unknownHeaderKeys() const { return body_->unknownHeaderKeys; }
    // Empty, or just IMPORT_UNKNOWN_OPTIONAL_COLUMN.
    const QList<ImportResultCode>& resultCodes() const { return body_->resultCodes; }

    // The kept keys that the file has a column for, sorted; a row's cell i belongs to key i.
    const QStringList& columnKeys() const { return body_->table.columnKeys; }
    // The index of a key in columnKeys(), or none.
    std::optional<qsizetype> columnOf(QStringView key) const;

    qsizetype rowCount() const { return body_->table.rowCount; }
    // Rows in file order.
    CsvParsedRow row(qsizetype index) const {
        const csv_parsed_detail::Table& table = body_->table;
        // The last segment that starts at or before the row.
        const auto after = std::upper_bound(
            table.segments.cbegin() + 1, table.segments.cend(), index,
            [](qsizetype row, const csv_parsed_detail::Segment& s) { return row < s.firstRow; });
        return CsvParsedRow(&table, *(after - 1), index);
    }

private:
    struct Body {
        CsvImportProfile profile;
        QString delimiter;
        QStringList normalizedHeaderKeys;
        QStringList unknownHeaderKeys;
        QList<ImportResultCode> resultCodes;
        csv_parsed_detail::Table table;
    };
    std::shared_ptr<const Body> body_;
};

}  // namespace corvel::workflows
