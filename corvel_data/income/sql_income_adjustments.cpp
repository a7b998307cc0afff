#include "corvel_data/income/income_group_detail_read.h"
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

using domain::CommitIncomeAdjustmentCommand;
using domain::DomainId;
using domain::IncomeAdjustmentBundleRecord;
using domain::IncomeAdjustmentNightlyInput;
using domain::IncomeAdjustmentNightlyValueRecord;
using domain::IncomeTransactionRecord;

namespace {

using income_repository::need;
using income_repository::reject;
using income_repository::Step;

bool adjustmentInputValid(const CommitIncomeAdjustmentCommand& command) {
    const domain::IncomeInput& input = command.adjustment;
    if (!income_repository::validIncome(input) || input.amountMinor == 0) {
        return false;
    }
    const domain::IncomeEntryKind expectedKind = input.amountMinor < 0
                                                     ? domain::IncomeEntryKind::refund
                                                     : domain::IncomeEntryKind::adjustment;
    return input.entryKind == expectedKind &&
           input.adjustsTransactionId == command.originalTransactionId &&
           !input.duplicatedFromTransactionId && input.requestId == command.requestId &&
           input.manualEntryGroupId == command.manualEntryGroupId &&
           input.sourceKind == domain::RecordSourceKind::manual &&
           input.manualSourceSubtype == domain::ManualIncomeSourceSubtype::adjustment &&
           input.notes && !input.notes->trimmed().isEmpty();
}

bool sameAdjustmentTransaction(const IncomeTransactionRecord& stored,
                               const CommitIncomeAdjustmentCommand& command,
                               bool requireRequestIdentity = true) {
    const domain::IncomeInput& input = command.adjustment;
    if (requireRequestIdentity && (stored.requestId != command.requestId ||
                                   stored.manualEntryGroupId != command.manualEntryGroupId)) {
        return false;
    }
    return stored.propertyId == command.propertyId &&
           stored.stayId.has_value() == input.belongsToStay &&
           stored.transactionDate == input.transactionDate &&
           stored.servicePeriod == input.servicePeriod && stored.amountMinor == input.amountMinor &&
           stored.currencyCode == input.currencyCode &&
           stored.componentKind == input.componentKind && stored.entryKind == input.entryKind &&
           stored.adjustsTransactionId == command.originalTransactionId &&
           !stored.duplicatedFromTransactionId && stored.sourceKind == input.sourceKind &&
           stored.sourceKey == input.sourceKey &&
           stored.sourceFingerprint == input.sourceFingerprint &&
           stored.treatmentId == input.treatmentId &&
           stored.manualSourceSubtype == input.manualSourceSubtype &&
           stored.sourceLabel == input.sourceLabel &&
           stored.externalReference == input.externalReference && stored.notes == input.notes;
}

bool sameAdjustmentNightly(const QList<IncomeAdjustmentNightlyValueRecord>& stored,
                           const QList<IncomeAdjustmentNightlyInput>& inputs) {
    if (stored.size() != inputs.size()) {
        return false;
    }
    std::vector<const IncomeAdjustmentNightlyInput*> sorted;
    for (const IncomeAdjustmentNightlyInput& input : inputs) {
        sorted.push_back(&input);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* left, const auto* right) {
        return left->localDate.text() < right->localDate.text();
    });
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const IncomeAdjustmentNightlyValueRecord& row = stored[i];
        const IncomeAdjustmentNightlyInput& input = *sorted[static_cast<std::size_t>(i)];
        if (row.localDate != input.localDate || row.amountMinor != input.amountMinor ||
            row.provenanceState != input.provenanceState ||
            row.provenanceVersion != input.provenanceVersion ||
            row.calculationVersion != input.calculationVersion ||
            row.remainderPolicy != input.remainderPolicy ||
            row.remainderRank != input.remainderRank || row.sourceKey) {
            return false;
        }
    }
    return true;
}

// A stored adjustment answered again: the same request or source with the same nights, else the
// given conflict.
Step<IncomeAdjustmentBundleRecord> adjustmentReplay(sqlite::Connection& connection,
                                                    const IncomeTransactionRecord& original,
                                                    const IncomeTransactionRecord& stored,
                                                    const CommitIncomeAdjustmentCommand& command,
                                                    const char* conflictCode) {
    IncomeAdjustmentBundleRecord bundle =
        income_repository::adjustmentBundle(connection, original, stored, true);
    if (!sameAdjustmentNightly(bundle.nightlyValues(), command.nightlyValues)) {
        return reject(IncomeFailureKind::conflict, conflictCode);
    }
    return bundle;
}

// Nothing when the request id is new; otherwise the stored adjustment it made, or a conflict.
Step<std::optional<IncomeAdjustmentBundleRecord>> adjustmentRequestRetry(
    sqlite::Connection& connection, const CommitIncomeAdjustmentCommand& command) {
    using Found = std::optional<IncomeAdjustmentBundleRecord>;
    const auto conflict = [] {
        return reject(IncomeFailureKind::conflict, income_codes::adjustmentRequestIdentityConflict);
    };
    const auto usedByStay = need(connection.scalar<std::int64_t>(
        "SELECT 1 FROM stay_record_extensions WHERE portfolio_id = ? AND request_id = ? LIMIT 1",
        command.portfolioId.text(), command.requestId.text()));
    if (usedByStay) {
        return conflict();
    }
    static const QByteArray sql =
        income_repository::incomeProjection() + "WHERE x.portfolio_id = ? AND x.request_id = ?";
    auto statement =
        need(connection.query(sql, command.portfolioId.text(), command.requestId.text()));
    const QList<IncomeTransactionRecord> found = income_repository::incomes(statement);
    if (found.isEmpty()) {
        return Found();
    }
    if (found.size() > 1) {
        income_repository::raiseCorrupt("adjustment_request_cardinality");
    }
    if (!sameAdjustmentTransaction(found.first(), command)) {
        return conflict();
    }
    const auto original = income_repository::incomeById(connection, command.portfolioId,
                                                        command.originalTransactionId);
    if (!original) {
        return conflict();
    }
    auto replayed = adjustmentReplay(connection, *original, found.first(), command,
                                     income_codes::adjustmentRequestIdentityConflict);
    if (!replayed) {
        return std::unexpected(std::move(replayed.error()));
    }
    return Found(std::move(*replayed));
}

bool adjustmentProvenanceValid(const IncomeAdjustmentNightlyInput& value) {
    using domain::NightlyProvenanceState;
    switch (value.provenanceState) {
        case NightlyProvenanceState::incompleteUnavailable:
            return false;
        case NightlyProvenanceState::deterministicallyDerived:
            return value.calculationVersion && !value.calculationVersion->isEmpty() &&
                   value.remainderPolicy && !value.remainderPolicy->isEmpty() &&
                   value.remainderRank && *value.remainderRank >= 0;
        default:
            return !value.calculationVersion && !value.remainderPolicy && !value.remainderRank;
    }
}

std::optional<IncomeFailure> adjustmentNightlyRefusal(
    const CommitIncomeAdjustmentCommand& command, const IncomeTransactionRecord& original,
    const std::optional<domain::StayRecord>& stay) {
    const QList<IncomeAdjustmentNightlyInput>& values = command.nightlyValues;
    if (values.isEmpty()) {
        return std::nullopt;
    }
    using domain::StayLifecycleKind;
    if (original.componentKind != domain::IncomeComponentKind::accommodation || !stay ||
        stay->archivedAt ||
        (stay->lifecycle != StayLifecycleKind::booked &&
         stay->lifecycle != StayLifecycleKind::completed)) {
        return incomeFailure(IncomeFailureKind::nightlyCoverage,
                             income_codes::adjustmentNightlyOriginalInvalid);
    }
    const auto coverage = incomeFailure(IncomeFailureKind::nightlyCoverage,
                                        income_codes::adjustmentNightlyCoverageOrSumInvalid);
    const std::int64_t nights =
        income_repository::daysBetween(stay->checkInDate, stay->checkOutDate);
    if (values.size() != nights) {
        return coverage;
    }
    const std::int64_t amount = command.adjustment.amountMinor;
    const QString& version = values.first().provenanceVersion;
    if (version.isEmpty() || version.size() > 80) {
        return coverage;
    }
    QSet<QString> dates;
    std::int64_t sum = 0;
    for (const IncomeAdjustmentNightlyInput& value : values) {
        const std::int64_t offset =
            income_repository::daysBetween(stay->checkInDate, value.localDate);
        // n distinct dates inside the stay are exactly its n nights.
        if (offset < 0 || offset >= nights || dates.contains(value.localDate.text()) ||
            value.provenanceVersion != version || (value.amountMinor > 0 && amount < 0) ||
            (value.amountMinor < 0 && amount > 0) || !adjustmentProvenanceValid(value) ||
            __builtin_add_overflow(sum, value.amountMinor, &sum)) {
            return coverage;
        }
        dates.insert(value.localDate.text());
    }
    if (sum != amount) {
        return coverage;
    }
    return std::nullopt;
}

void insertAdjustmentNightly(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                             const DomainId& adjustmentId, const DomainId& stayId,
                             const DomainId& propertyId, const QString& currencyCode,
                             const IncomeAdjustmentNightlyInput& value, const QString& timestamp) {
    std::optional<std::int64_t> rank;
    if (value.remainderRank) {
        rank = *value.remainderRank;
    }
    need(connection.run(
        "INSERT INTO income_adjustment_nightly_values (id, adjustment_transaction_id, "
        "original_stay_id, property_id, local_date, amount_minor, currency_code, "
        "provenance_state, provenance_version, calculation_version, remainder_policy, "
        "remainder_rank, source_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "NULL, ?)",
        ids.next().text(), adjustmentId.text(), stayId.text(), propertyId.text(),
        value.localDate.text(), value.amountMinor, currencyCode,
        base::enumText(value.provenanceState), value.provenanceVersion, value.calculationVersion,
        value.remainderPolicy, rank, timestamp));
}

}  // namespace

SqlIncomeRepository::Result<IncomeAdjustmentBundleRecord>
SqlIncomeRepository::commitIncomeAdjustment(const CommitIncomeAdjustmentCommand& command) {
    return income_repository::guarded<IncomeAdjustmentBundleRecord>(
        [&]() -> Step<IncomeAdjustmentBundleRecord> {
            if (!adjustmentInputValid(command)) {
                return reject(IncomeFailureKind::invalidInput,
                              income_codes::adjustmentInputInvalid);
            }
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<IncomeAdjustmentBundleRecord>(
                connection, [&]() -> Step<IncomeAdjustmentBundleRecord> {
                    const domain::IncomeInput& input = command.adjustment;
                    auto repeated = adjustmentRequestRetry(connection, command);
                    if (!repeated) {
                        return std::unexpected(std::move(repeated.error()));
                    }
                    if (*repeated) {
                        return std::move(**repeated);
                    }
                    const auto original = income_repository::incomeById(
                        connection, command.portfolioId, command.originalTransactionId);
                    if (!original || original->archivedAt ||
                        original->entryKind != domain::IncomeEntryKind::standard) {
                        return reject(IncomeFailureKind::notFound,
                                      income_codes::adjustmentOriginalNotAvailable);
                    }
                    if (original->propertyId != command.propertyId ||
                        original->currencyCode != input.currencyCode ||
                        original->componentKind != input.componentKind) {
                        return reject(IncomeFailureKind::invalidInput,
                                      income_codes::adjustmentOriginalMismatch);
                    }
                    const std::optional<domain::StayRecord> stay =
                        original->stayId ? income_repository::stay(connection, command.portfolioId,
                                                                   *original->stayId)
                                         : std::nullopt;
                    if (auto refused = adjustmentNightlyRefusal(command, *original, stay)) {
                        return std::unexpected(std::move(*refused));
                    }
                    if (const auto same = income_repository::duplicateIncome(
                            connection, command.portfolioId, input)) {
                        if (!sameAdjustmentTransaction(*same, command, false)) {
                            return reject(IncomeFailureKind::conflict,
                                          income_codes::adjustmentSourceIdentityConflict);
                        }
                        return adjustmentReplay(connection, *original, *same, command,
                                                income_codes::adjustmentSourceIdentityConflict);
                    }
                    if (!income_repository::activeProperty(connection, command.portfolioId,
                                                           command.propertyId,
                                                           input.currencyCode)) {
                        return reject(IncomeFailureKind::notFound,
                                      income_codes::adjustmentPropertyNotFound);
                    }

                    const QString now = canonicalInstant(command.occurredAt);
                    const DomainId adjustmentId = income_repository::insertIncome(
                        connection, *idGenerator_, command.auditCorrelationId, input, now,
                        command.portfolioId, command.propertyId, original->stayId);
                    for (const IncomeAdjustmentNightlyInput& value : command.nightlyValues) {
                        // The nightly check above guarantees the original's stay.
                        insertAdjustmentNightly(connection, *idGenerator_, adjustmentId,
                                                *original->stayId, command.propertyId,
                                                input.currencyCode, value, now);
                    }
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::incomeCreated,
                            .correlationId = command.auditCorrelationId,
                            .entityId = adjustmentId,
                            .entityType = QStringLiteral("income_adjustment"),
                            .occurredAt = command.occurredAt,
                            .operation = QStringLiteral("income_adjustment_commit"),
                            .portfolioId = command.portfolioId,
                            .recordCount = command.nightlyValues.size() + 1,
                            .metadata = {},
                        });
                    const auto stored = income_repository::incomeById(
                        connection, command.portfolioId, adjustmentId);
                    if (!stored) {
                        income_repository::raiseCorrupt("adjustment_read_back");
                    }
                    return income_repository::adjustmentBundle(connection, *original, *stored,
                                                               false);
                });
        });
}

SqlIncomeRepository::Result<QList<IncomeAdjustmentBundleRecord>>
SqlIncomeRepository::adjustmentsForOriginal(const DomainId& portfolioId,
                                            const DomainId& originalId) {
    using Bundles = QList<IncomeAdjustmentBundleRecord>;
    return income_repository::guarded<Bundles>([&]() -> Step<Bundles> {
        sqlite::Connection& connection = database_->connection();
        return income_repository::inSnapshot<Bundles>(connection, [&]() -> Step<Bundles> {
            const auto original =
                income_repository::incomeById(connection, portfolioId, originalId);
            if (!original) {
                return Bundles();
            }
            static const QByteArray sql =
                income_repository::incomeProjection() +
                "WHERE i.portfolio_id = ? AND x.adjusts_transaction_id = ? ORDER BY "
                "i.transaction_date, i.id";
            auto statement = need(connection.query(sql, portfolioId.text(), originalId.text()));
            std::vector<IncomeAdjustmentBundleRecord> bundles;
            for (const IncomeTransactionRecord& adjustment :
                 income_repository::incomes(statement)) {
                bundles.push_back(
                    income_repository::adjustmentBundle(connection, *original, adjustment, false));
            }
            return income_repository::listOf(bundles);
        });
    });
}

}  // namespace corvel::data
