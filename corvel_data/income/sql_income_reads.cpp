#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/income_row_mappers.h"

#include <QLatin1String>

namespace corvel::data {

using domain::DomainId;
using domain::EffectiveDatePeriod;
using domain::IncomeDuplicateEvidence;
using domain::IncomeTransactionRecord;
using domain::RentedNightSourceRow;
using domain::StayRecord;

namespace {

// An open period reads up to the last day a date can name.
constexpr char readsOpenEnd[] = "9999-12-31";

QList<DomainId> readsDistinct(const QList<DomainId>& ids) {
    QList<DomainId> distinct;
    for (const DomainId& id : ids) {
        if (!distinct.contains(id)) {
            distinct.append(id);
        }
    }
    return distinct;
}

// "?, ?, ?" for the listing ids of an IN list.
QByteArray readsPlaceholders(qsizetype count) {
    QByteArray list;
    for (qsizetype i = 0; i < count; ++i) {
        list += i == 0 ? "?" : ", ?";
    }
    return list;
}

// The period query with the portfolio, the listings (each once), the start and the exclusive
// end bound in that order; `where` has "%1" for the placeholders of the listing ids.
sqlite::Statement readsPeriodStatement(sqlite::Connection& connection, QByteArray sql,
                                       const DomainId& portfolioId, const QList<DomainId>& ids,
                                       const EffectiveDatePeriod& period) {
    sql.replace("%1", readsPlaceholders(ids.size()));
    // Uncached: the text changes with the number of listings.
    sqlite::Statement statement = income_repository::need(connection.prepare(sql));
    int index = 1;
    statement.bind(index++, portfolioId.text());
    for (const DomainId& id : ids) {
        statement.bind(index++, id.text());
    }
    statement.bind(index++, period.start().text());
    const QString end =
        period.endExclusive() ? period.endExclusive()->text() : QString::fromLatin1(readsOpenEnd);
    statement.bind(index, end);
    return statement;
}

std::optional<QString> readsOptionalText(const ResultRow& row, const char* name) {
    const auto value = row.constFind(QString::fromLatin1(name));
    if (value == row.constEnd()) {
        income_repository::raiseInternal("income_read_column_missing");
    }
    if (const auto* text = std::get_if<QString>(&*value)) {
        return *text;
    }
    if (!std::holds_alternative<std::nullptr_t>(*value)) {
        income_repository::raiseInternal("income_read_column_type");
    }
    return std::nullopt;
}

std::optional<int> readsOptionalInteger(const ResultRow& row, const char* name) {
    const auto value = row.constFind(QString::fromLatin1(name));
    if (value == row.constEnd()) {
        income_repository::raiseInternal("income_read_column_missing");
    }
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
        return static_cast<int>(*integer);
    }
    if (!std::holds_alternative<std::nullptr_t>(*value)) {
        income_repository::raiseInternal("income_read_column_type");
    }
    return std::nullopt;
}

RentedNightSourceRow readsRentedNight(const sqlite::Statement& row) {
    auto stayId = DomainId::tryParse(row.columnText(0));
    auto night = domain::LocalDate::parse(row.columnText(2));
    auto provenance = base::parseEnumText<domain::NightlyProvenanceState>(row.columnText(3));
    if (!stayId || !night || !provenance) {
        income_repository::raiseInternal("income_rented_night_row");
    }
    return RentedNightSourceRow{*stayId, *night, *provenance};
}

IncomeDuplicateEvidence readsEvidence(const sqlite::Statement& statement) {
    const ResultRow row = currentResultRow(statement);
    const std::optional<QString> request = readsOptionalText(row, "duplicate_stay_request");
    std::optional<DomainId> requestId;
    if (request) {
        requestId = DomainId::tryParse(*request);
    }
    const std::optional<QString> lifecycle = readsOptionalText(row, "duplicate_stay_lifecycle");
    return IncomeDuplicateEvidence{
        .transaction = income_repository::mapped(incomeFromQuery(row)),
        .stayCheckIn = readsOptionalText(row, "duplicate_check_in"),
        .stayCheckOut = readsOptionalText(row, "duplicate_check_out"),
        .stayRequestId = requestId,
        .importProfile = readsOptionalText(row, "duplicate_profile"),
        .importRowIdentity = readsOptionalText(row, "duplicate_identity"),
        .importRowIndex = readsOptionalInteger(row, "duplicate_import_row"),
        .stayCancelledOrNoShow =
            lifecycle == QLatin1String("cancelled") || lifecycle == QLatin1String("no_show"),
    };
}

}  // namespace

SqlIncomeRepository::Result<QList<StayRecord>> SqlIncomeRepository::staysForProperties(
    const DomainId& portfolioId, const QList<DomainId>& propertyIds,
    const EffectiveDatePeriod& period) {
    return income_repository::guarded<
        QList<StayRecord>>([&]() -> income_repository::Step<QList<StayRecord>> {
        const QList<DomainId> ids = readsDistinct(propertyIds);
        if (ids.isEmpty()) {
            return QList<StayRecord>();
        }
        // A stay counts when any of its nights lies in the period.
        auto statement = readsPeriodStatement(
            database_->connection(),
            income_repository::stayProjection() +
                "WHERE s.portfolio_id = ? AND s.property_id IN (%1) AND s.archived_at IS NULL AND "
                "s.check_out_date > ? AND s.check_in_date < ? ORDER BY s.check_in_date, s.id",
            portfolioId, ids, period);
        return income_repository::stays(statement);
    });
}

SqlIncomeRepository::Result<QList<IncomeTransactionRecord>>
SqlIncomeRepository::incomeForProperties(const DomainId& portfolioId,
                                         const QList<DomainId>& propertyIds,
                                         const EffectiveDatePeriod& period) {
    using Value = QList<IncomeTransactionRecord>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        const QList<DomainId> ids = readsDistinct(propertyIds);
        if (ids.isEmpty()) {
            return Value();
        }
        auto statement = readsPeriodStatement(
            database_->connection(),
            income_repository::incomeProjection() +
                "WHERE i.portfolio_id = ? AND i.property_id IN (%1) AND i.archived_at IS NULL AND "
                "i.transaction_date >= ? AND i.transaction_date < ? ORDER BY i.transaction_date, "
                "i.id",
            portfolioId, ids, period);
        return income_repository::incomes(statement);
    });
}

SqlIncomeRepository::Result<QList<RentedNightSourceRow>> SqlIncomeRepository::rentedNightSourceRows(
    const DomainId& portfolioId, const QList<DomainId>& propertyIds,
    const EffectiveDatePeriod& period) {
    using Value = QList<RentedNightSourceRow>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        const QList<DomainId> ids = readsDistinct(propertyIds);
        if (ids.isEmpty()) {
            return Value();
        }
        // Only the active version of a complete stay counts; incomplete stays give no nights.
        auto statement = readsPeriodStatement(
            database_->connection(),
            "SELECT DISTINCT n.stay_id, n.property_id, n.local_date, n.provenance_state, "
            "n.provenance_version FROM stay_nightly_values n JOIN stays s ON s.id = n.stay_id "
            "WHERE s.portfolio_id = ? AND n.property_id IN (%1) AND s.archived_at IS NULL AND "
            "s.nightly_breakdown_state = 'complete' AND n.provenance_version = "
            "s.active_nightly_version AND n.local_date >= ? AND n.local_date < ? ORDER BY "
            "n.local_date, n.stay_id",
            portfolioId, ids, period);
        Value nights;
        income_repository::need(statement.forEach(
            [&nights](const sqlite::Statement& row) { nights.append(readsRentedNight(row)); }));
        return nights;
    });
}

SqlIncomeRepository::Result<std::optional<StayRecord>> SqlIncomeRepository::stayById(
    const DomainId& portfolioId, const DomainId& stayId) {
    using Value = std::optional<StayRecord>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        return income_repository::stay(database_->connection(), portfolioId, stayId);
    });
}

SqlIncomeRepository::Result<std::optional<IncomeTransactionRecord>> SqlIncomeRepository::incomeById(
    const DomainId& portfolioId, const DomainId& incomeId) {
    using Value = std::optional<IncomeTransactionRecord>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        return income_repository::incomeById(database_->connection(), portfolioId, incomeId);
    });
}

SqlIncomeRepository::Result<std::optional<domain::StayBundleRecord>>
SqlIncomeRepository::stayBundleById(const DomainId& portfolioId, const DomainId& stayId) {
    using Value = std::optional<domain::StayBundleRecord>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        sqlite::Connection& connection = database_->connection();
        return income_repository::inSnapshot<Value>(
            connection, [&]() -> income_repository::Step<Value> {
                const auto stay = income_repository::stay(connection, portfolioId, stayId);
                if (!stay) {
                    return Value();
                }
                return Value(income_repository::bundleFor(connection, *stay));
            });
    });
}

SqlIncomeRepository::Result<QList<IncomeDuplicateEvidence>> SqlIncomeRepository::duplicateEvidence(
    const DomainId& portfolioId, const DomainId& propertyId) {
    using Value = QList<IncomeDuplicateEvidence>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        // An imported income's manual entry group id is the id of its import row. The batch is
        // joined on its own, so a row of a rolled-back batch still gives its dates, identity
        // and index, but no profile.
        static const QByteArray sql =
            "SELECT p.*, COALESCE(s.check_in_date, r.local_start_date) AS duplicate_check_in, "
            "COALESCE(s.check_out_date, r.local_end_exclusive_date) AS duplicate_check_out, "
            "sx.request_id AS duplicate_stay_request, sx.lifecycle_state AS "
            "duplicate_stay_lifecycle, b.source_profile_id AS duplicate_profile, "
            "r.sanitized_row_identity AS duplicate_identity, r.row_index AS duplicate_import_row "
            "FROM (" +
            income_repository::incomeProjection() +
            "WHERE i.portfolio_id = ? AND i.property_id = ? AND i.archived_at IS NULL) p LEFT "
            "JOIN stays s ON s.id = p.stay_id AND s.archived_at IS NULL LEFT JOIN "
            "stay_record_extensions sx ON sx.stay_id = s.id LEFT JOIN import_rows r ON r.id = "
            "p.extension_manual_entry_group_id AND r.property_id = p.property_id AND r.status = "
            "'committed' LEFT JOIN import_batches b ON b.id = r.batch_id AND b.portfolio_id = "
            "p.portfolio_id AND b.commit_status = 'committed' AND b.rollback_status != "
            "'rolledBack' ORDER BY p.transaction_date, p.id";
        auto statement = income_repository::need(
            database_->connection().query(sql, portfolioId.text(), propertyId.text()));
        std::vector<IncomeDuplicateEvidence> evidence;
        income_repository::need(statement.forEach(
            [&evidence](const sqlite::Statement& row) { evidence.push_back(readsEvidence(row)); }));
        return income_repository::listOf(evidence);
    });
}

}  // namespace corvel::data
