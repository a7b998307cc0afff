#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/tables/column_slot.h"
#include "corvel_data/tables/table_companion.h"
#include "corvel_data/tables/table_row.h"
#include "corvel_data/tables/typed_table.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::data {

// A row of `tax_year_records`: the tax review of one portfolio for one tax year.
class TaxYearRecordRow final : public TableRow {
public:
    struct Fields {
        QString id;
        QString portfolioId;
        std::int64_t taxYear = 0;
        std::optional<QString> notes;
        QString readinessState;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> archivedAt;
    };

    explicit TaxYearRecordRow(const Fields& fields);

    const QString& id() const { return textAt(0); }
    const QString& portfolioId() const { return textAt(1); }
    std::int64_t taxYear() const { return integerAt(2); }
    std::optional<QString> notes() const { return optionalTextAt(3); }
    const QString& readinessState() const { return textAt(4); }
    const QString& createdAt() const { return textAt(5); }
    const QString& updatedAt() const { return textAt(6); }
    std::optional<QString> archivedAt() const { return optionalTextAt(7); }

private:
    friend class TaxYearRecordRowsTable;
    explicit TaxYearRecordRow(QList<SqlValue> values);
};

// A partial `TaxYearRecordRow` for an insert or an update: every slot absent unless set.
class TaxYearRecordRowsCompanion final : public TableCompanion {
public:
    struct Slots {
        ColumnSlot<QString> id;
        ColumnSlot<QString> portfolioId;
        ColumnSlot<std::int64_t> taxYear;
        ColumnSlot<std::optional<QString>> notes;
        ColumnSlot<QString> readinessState;
        ColumnSlot<QString> createdAt;
        ColumnSlot<QString> updatedAt;
        ColumnSlot<std::optional<QString>> archivedAt;
    };

    TaxYearRecordRowsCompanion();
    explicit TaxYearRecordRowsCompanion(const Slots& given);

    // The required columns as present slots; the nullable ones absent unless given.
    static TaxYearRecordRowsCompanion insert(QString id, QString portfolioId, std::int64_t taxYear,
                                             QString readinessState, QString createdAt,
                                             QString updatedAt,
                                             ColumnSlot<std::optional<QString>> notes = {},
                                             ColumnSlot<std::optional<QString>> archivedAt = {});

private:
    static QList<std::optional<SqlValue>> slotValues(const Slots& given);
};

// The typed side of the table: reads result rows as `TaxYearRecordRow`.
class TaxYearRecordRowsTable final : public TypedTable {
public:
    static const TaxYearRecordRowsTable& instance();

    // The row of `row`, its columns read under "<prefix>.<column>" when a prefix is given.
    std::expected<TaxYearRecordRow, InternalPersistenceError> map(const ResultRow& row,
                                                                  QStringView prefix = {}) const;

private:
    TaxYearRecordRowsTable();
};

}  // namespace corvel::data
