#include "corvel_data/income/sql_income_repository.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/income_row_mappers.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace corvel::data {

using domain::NightlyValueInput;
using domain::StayNightlyValueRecord;
using domain::UpdateStayNightlyCommand;

namespace {

using income_repository::need;
using income_repository::reject;
using income_repository::Step;

// Every stored row of one provenance version of the stay, by night then id.
QList<StayNightlyValueRecord> nightlyRevisionRows(sqlite::Connection& connection,
                                                  const domain::DomainId& stayId,
                                                  const QString& version) {
    auto statement =
        need(connection.query("SELECT * FROM stay_nightly_values WHERE stay_id = ? AND "
                              "provenance_version = ? ORDER BY local_date, id",
                              stayId.text(), version));
    std::vector<StayNightlyValueRecord> rows;
    need(statement.forEach([&](const sqlite::Statement& row) {
        rows.push_back(income_repository::mapped(nightlyFromQuery(currentResultRow(row))));
    }));
    return income_repository::listOf(rows);
}

bool sameNightlyRevision(const QList<StayNightlyValueRecord>& stored,
                         const QList<NightlyValueInput>& values) {
    if (stored.size() != values.size()) {
        return false;
    }
    std::vector<const NightlyValueInput*> sorted;
    for (const NightlyValueInput& value : values) {
        sorted.push_back(&value);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* left, const auto* right) {
        return left->localDate.text() < right->localDate.text();
    });
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const StayNightlyValueRecord& row = stored[i];
        const NightlyValueInput& value = *sorted[static_cast<std::size_t>(i)];
        if (row.localDate != value.localDate || row.amountMinor != value.amountMinor ||
            row.provenanceState != value.provenanceState ||
            row.provenanceVersion != value.provenanceVersion ||
            row.calculationVersion != value.calculationVersion ||
            row.remainderPolicy != value.remainderPolicy ||
            row.remainderRank != value.remainderRank || row.sourceKey != value.sourceKey) {
            return false;
        }
    }
    return true;
}

// The first broken rule of a complete revision: its provenance, then its coverage of the stay.
std::optional<IncomeFailure> nightlyRevisionRefusal(const domain::StayRecord& stay,
                                                    const UpdateStayNightlyCommand& command) {
    if (command.nightlyBreakdownState != domain::NightlyBreakdownState::complete) {
        return std::nullopt;
    }
    const auto& version = command.activeNightlyVersion;
    bool provenanceValid = version && !version->isEmpty() && version->size() <= 80;
    for (const NightlyValueInput& value : command.nightlyValues) {
        provenanceValid = provenanceValid && value.provenanceVersion == *version &&
                          income_repository::validNightlyMetadata(value);
    }
    if (!provenanceValid) {
        return incomeFailure(IncomeFailureKind::invalidInput,
                             income_codes::nightlyRevisionProvenanceInvalid);
    }
    const auto coverage = incomeFailure(IncomeFailureKind::nightlyCoverage,
                                        income_codes::nightlyRevisionCoverageOrSumInvalid);
    const std::int64_t nights = income_repository::daysBetween(stay.checkInDate, stay.checkOutDate);
    if (command.nightlyValues.size() != nights) {
        return coverage;
    }
    QSet<QString> dates;
    std::int64_t sum = 0;
    for (const NightlyValueInput& value : command.nightlyValues) {
        const std::int64_t offset =
            income_repository::daysBetween(stay.checkInDate, value.localDate);
        // n distinct dates inside the stay are exactly its n nights.
        if (offset < 0 || offset >= nights || dates.contains(value.localDate.text()) ||
            !value.amountMinor ||
            value.provenanceState == domain::NightlyProvenanceState::incompleteUnavailable ||
            __builtin_add_overflow(sum, *value.amountMinor, &sum)) {
            return coverage;
        }
        dates.insert(value.localDate.text());
    }
    if (sum != stay.accommodationAmountMinor) {
        return coverage;
    }
    return std::nullopt;
}

}  // namespace

SqlIncomeRepository::Result<domain::StayBundleRecord> SqlIncomeRepository::updateStayNightly(
    const UpdateStayNightlyCommand& command) {
    return income_repository::guarded<domain::StayBundleRecord>(
        [&]() -> Step<domain::StayBundleRecord> {
            const bool incomplete =
                command.nightlyBreakdownState == domain::NightlyBreakdownState::incomplete;
            if (command.expectedAuthorityRevision < 1 ||
                (incomplete &&
                 (command.activeNightlyVersion || !command.nightlyValues.isEmpty()))) {
                return reject(IncomeFailureKind::invalidInput,
                              income_codes::nightlyRevisionInputInvalid);
            }
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<domain::StayBundleRecord>(
                connection, [&]() -> Step<domain::StayBundleRecord> {
                    const auto stay =
                        income_repository::stay(connection, command.portfolioId, command.stayId);
                    if (!stay) {
                        return reject(IncomeFailureKind::notFound,
                                      income_codes::nightlyRevisionStayNotFound);
                    }
                    if (stay->archivedAt) {
                        return reject(IncomeFailureKind::archived,
                                      income_codes::nightlyRevisionStayArchived);
                    }
                    const QList<StayNightlyValueRecord> stored =
                        command.activeNightlyVersion
                            ? nightlyRevisionRows(connection, stay->id,
                                                  *command.activeNightlyVersion)
                            : QList<StayNightlyValueRecord>();
                    // A repeat is recognised before the revision check: the editor that saved
                    // it still holds the revision it loaded.
                    if (stay->nightlyBreakdownState == command.nightlyBreakdownState &&
                        stay->activeNightlyVersion == command.activeNightlyVersion &&
                        sameNightlyRevision(stored, command.nightlyValues)) {
                        return income_repository::bundleFor(connection, *stay);
                    }
                    if (stay->authorityRevision != command.expectedAuthorityRevision) {
                        return reject(IncomeFailureKind::conflict,
                                      income_codes::nightlyRevisionStale);
                    }
                    if (auto refused = nightlyRevisionRefusal(*stay, command)) {
                        return std::unexpected(std::move(*refused));
                    }
                    // A version text names one set of values for good.
                    if (!stored.isEmpty()) {
                        return reject(IncomeFailureKind::conflict,
                                      income_codes::nightlyVersionIdentityConflict);
                    }

                    const QString timestamp = canonicalInstant(command.occurredAt);
                    for (const NightlyValueInput& value : command.nightlyValues) {
                        income_repository::insertNightly(connection, *idGenerator_, stay->id,
                                                         stay->propertyId, stay->currencyCode,
                                                         value, timestamp);
                    }
                    need(connection.run(
                        "UPDATE stays SET nightly_breakdown_state = ?, active_nightly_version = ?, "
                        "updated_at = ? WHERE portfolio_id = ? AND id = ?",
                        base::enumText(command.nightlyBreakdownState), command.activeNightlyVersion,
                        timestamp, command.portfolioId.text(), stay->id.text()));
                    const std::int64_t stayRows = connection.changes();
                    need(connection.run(
                        "UPDATE stay_record_extensions SET authority_revision = ?, "
                        "audit_correlation_id = ?, updated_at = ? WHERE stay_id = ? AND "
                        "portfolio_id = ? AND authority_revision = ?",
                        stay->authorityRevision + 1, command.auditCorrelationId.text(), timestamp,
                        stay->id.text(), command.portfolioId.text(),
                        command.expectedAuthorityRevision));
                    if (stayRows != 1 || connection.changes() != 1) {
                        income_repository::raiseCorrupt("nightly_revision_update_cardinality");
                    }
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::stayBundleCommitted,
                            .correlationId = command.auditCorrelationId,
                            .entityId = stay->id,
                            .entityType = QStringLiteral("stay"),
                            .occurredAt = command.occurredAt,
                            .operation = QStringLiteral("stay_nightly_revision"),
                            .portfolioId = command.portfolioId,
                            .recordCount = command.nightlyValues.size() + 1,
                            .metadata = {},
                        });
                    const auto revised =
                        income_repository::stay(connection, command.portfolioId, stay->id);
                    if (!revised) {
                        income_repository::raiseCorrupt("stay_read_back");
                    }
                    return income_repository::bundleFor(connection, *revised);
                });
        });
}

}  // namespace corvel::data
