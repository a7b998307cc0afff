#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_group_edit_preview.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/income/income_group_edit.h"

#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::StayLifecycleKind;

namespace {

using income_repository::need;
using income_repository::Step;

// Failures of the database itself end the repair: every later stay would meet them too. A stay
// that cannot be read or whose repair is refused only costs that stay.
bool repairEndingFailure(const IncomeFailure& failure) {
    if (failure.kind() != IncomeFailureKind::persistence) {
        return false;
    }
    static const QStringList ending{
        QStringLiteral("db_temporarily_busy"),     QStringLiteral("db_storage_capacity_exhausted"),
        QStringLiteral("db_storage_capacity_low"), QStringLiteral("db_file_invalid"),
        QStringLiteral("db_operation_failed"),     QStringLiteral("db_operation_cancelled"),
    };
    return ending.contains(failure.code());
}

struct RepairCandidate {
    QString stayId;
    QString portfolioId;
};

}  // namespace

SqlIncomeRepository::ImportedStayReviewRepair
SqlIncomeRepository::reconcileUnblockedImportedStayReviews(const domain::Instant& time) {
    ImportedStayReviewRepair repair;
    sqlite::Connection& connection = database_->connection();
    std::vector<RepairCandidate> candidates;
    try {
        auto statement = need(connection.query(
            "SELECT s.id, s.portfolio_id FROM stays s JOIN stay_record_extensions x ON "
            "x.stay_id = s.id WHERE s.archived_at IS NULL AND s.source_kind = 'import' AND "
            "x.lifecycle_state = 'review_required' AND x.authority_revision = 1"));
        need(statement.forEach([&](const sqlite::Statement& row) {
            candidates.push_back({row.columnText(0), row.columnText(1)});
        }));
    } catch (...) {
        repair.endedBy = mapIncomeError(std::current_exception());
        return repair;
    }

    for (const RepairCandidate& candidate : candidates) {
        const auto stayId = DomainId::tryParse(candidate.stayId);
        const auto portfolioId = DomainId::tryParse(candidate.portfolioId);
        if (!stayId || !portfolioId) {
            ++repair.skipped;
            continue;
        }
        // One savepoint per stay: a refused or failed stay leaves nothing behind and the stays
        // repaired before it stay repaired.
        const auto outcome = income_repository::guarded<std::optional<StayLifecycleKind>>(
            [&]() -> Step<std::optional<StayLifecycleKind>> {
                using Restored = std::optional<StayLifecycleKind>;
                return income_repository::inWrite<Restored>(connection, [&]() -> Step<Restored> {
                    const auto stay = income_repository::stay(connection, *portfolioId, *stayId);
                    if (!stay || !stay->manualEntryGroupId) {
                        return Restored();
                    }
                    const auto lifecycle =
                        income_repository::overlapRestoreLifecycle(connection, *stay);
                    if (!lifecycle) {
                        return Restored();
                    }
                    const auto detail = incomeGroupDetail(*portfolioId, *stay->manualEntryGroupId);
                    if (!detail.isSuccess()) {
                        return std::unexpected(detail.failure());
                    }
                    if (!detail.value() || detail.value()->archived()) {
                        return Restored();
                    }
                    const domain::IncomeGroupDetailRecord& group = *detail.value();
                    std::vector<domain::IncomeTransactionEditInput> edits;
                    for (const domain::IncomeTransactionRecord& income : group.transactions()) {
                        edits.push_back(domain::IncomeTransactionEditInput{
                            .transactionId = income.id,
                            .version = income.revision,
                            .propertyId = income.propertyId,
                            .transactionDate = income.transactionDate,
                            .amount = income.amountMinor,
                            .treatment = income.treatmentId,
                            .replacePayoutBreakdown = false,
                            .payoutBreakdown = std::nullopt,
                        });
                    }
                    const auto preview =
                        previewIncomeGroupEdit(domain::PreviewIncomeGroupEditCommand{
                            .metadataEdit = std::nullopt,
                            .additionalComponents = {},
                            .stayReviewOnly = true,
                            .acceptOverlappingStays = false,
                            .portfolioId = *portfolioId,
                            .groupId = group.groupId(),
                            .expectedRevision = group.revision(),
                            .transactionEdits = income_repository::listOf(edits),
                            .stayEdit =
                                domain::IncomeStayEditInput{
                                    .stayId = stay->id,
                                    .version = stay->authorityRevision,
                                    .propertyId = stay->propertyId,
                                    .checkIn = stay->checkInDate,
                                    .checkOut = stay->checkOutDate,
                                    .lifecycle = *lifecycle,
                                },
                            .nightlyResolution = domain::IncomeEditNightlyResolution::notRequired,
                        });
                    if (!preview.isSuccess()) {
                        if (preview.failure().kind() == IncomeFailureKind::notFound) {
                            return Restored();
                        }
                        return std::unexpected(preview.failure());
                    }
                    if (!preview.value().blockingCodes().isEmpty()) {
                        return Restored();
                    }
                    const auto committed =
                        commitIncomeGroupEdit(domain::CommitIncomeGroupEditCommand{
                            .preview = preview.value(),
                            .operationId = idGenerator_->next(),
                            .auditCorrelationId = idGenerator_->next(),
                            .occurredAt = time,
                        });
                    if (!committed.isSuccess()) {
                        return std::unexpected(committed.failure());
                    }
                    return Restored(*lifecycle);
                });
            });
        if (!outcome.isSuccess()) {
            if (repairEndingFailure(outcome.failure())) {
                repair.endedBy = outcome.failure();
                return repair;
            }
            ++repair.skipped;
            continue;
        }
        if (!outcome.value()) {
            continue;  // nothing to repair: no restore lifecycle, no group, or still blocked
        }
        repair.repaired.append(RepairedImportedStay{*portfolioId, *stayId, *outcome.value()});
    }
    return repair;
}

}  // namespace corvel::data
