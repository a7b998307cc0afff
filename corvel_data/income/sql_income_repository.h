#pragma once

#include "corvel_data/income/income_result.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/income/income_bundles.h"
#include "corvel_domain/income/income_commands.h"
#include "corvel_domain/income/income_fee_preference.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_domain/income/income_group_detail_record.h"
#include "corvel_domain/income/income_group_edit.h"
#include "corvel_domain/income/income_transaction_record.h"
#include "corvel_domain/income/stay_record.h"
#include "corvel_domain/rental_use/rental_use_commands.h"

#include <QList>

#include <optional>
#include <variant>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class PortfolioDatabase;

// The workspace database's store of stays with their nightly values and of income
// transactions with their extension rows. Holds only the database and the gateway's shared id
// generator; built once by the gateway and handed out as its `income` repository. Never throws:
// every failure comes back as an IncomeRejected (see mapIncomeError).
//
// Each write is one RepositoryWrite: inside a transaction already open on the connection (the
// gateway's run, a journal commit) it is a savepoint, otherwise an immediate transaction of its
// own. Every rejection is decided before the first write, and a write commits together with its
// one audit event (actor "application", metadata {"operation", "record_count", ...}) or leaves
// nothing behind. Repeats of a request are answered with what is stored, not refused.
class SqlIncomeRepository {
public:
    SqlIncomeRepository(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator)
        : database_(&database), idGenerator_(&idGenerator) {}

    template <typename T>
    using Result = IncomeResult<T>;

    // A new stay with its nightly values and income lines, as one unit. The same request again
    // (same request id, group, fingerprint and payout breakdowns) answers the stored bundle; an
    // import of the same source (same key or fingerprint, and the fingerprint proves it) too.
    Result<domain::StayBundleRecord> commitStayBundle(
        const domain::CommitStayBundleCommand& command);

    // The income lines of one manual entry group without a stay. The same request again answers
    // the stored lines with replay set.
    Result<domain::IncomeBundleRecord> commitIncomeBundle(
        const domain::CommitIncomeBundleCommand& command);
    // One standalone income line. A stored line of the same source whose fingerprint proves it
    // is answered unchanged.
    Result<domain::IncomeTransactionRecord> createIncome(
        const domain::CreateIncomeCommand& command);

    // An adjustment (positive) or refund (negative) of a standard income, with its own nightly
    // values when the original is a stay's accommodation: one per night, one sign, adding up to
    // the amount. The same request or source again answers the stored bundle with replay set.
    Result<domain::IncomeAdjustmentBundleRecord> commitIncomeAdjustment(
        const domain::CommitIncomeAdjustmentCommand& command);
    // The adjustments and refunds of the income, by date then id; none when no such income.
    Result<QList<domain::IncomeAdjustmentBundleRecord>> adjustmentsForOriginal(
        const domain::DomainId& portfolioId, const domain::DomainId& originalId);
    // Replaces the estimated payout breakdown of an imported net payout by the documented gross
    // and fee of its earnings row, at the revision the import saw. Fills only absent booking
    // metadata fields and an absent external reference.
    Result<domain::IncomeTransactionRecord> confirmImportedBreakdown(
        const domain::DomainId& portfolioId, const domain::DomainId& incomeId,
        std::int64_t expectedRevision, std::int64_t documentedGrossMinor,
        std::int64_t documentedFeeMinor, const domain::DomainId& importBatchId,
        const QString& importRowFingerprint,
        const std::optional<domain::IncomeBookingMetadata>& bookingMetadata,
        const std::optional<QString>& externalReference, const domain::DomainId& correlationId,
        const domain::Instant& time);
    // One imported stay the repair returned from review, and the lifecycle it got back.
    struct RepairedImportedStay {
        domain::DomainId portfolioId;
        domain::DomainId stayId;
        domain::StayLifecycleKind lifecycle;
    };
    // What a repair run did: the stays repaired (for the caller to report and journal), how
    // many candidates could not be read or were refused, and the database failure (busy, full,
    // corrupt, I/O) that ended the run early, if one did.
    struct ImportedStayReviewRepair {
        QList<RepairedImportedStay> repaired;
        int skipped = 0;
        std::optional<IncomeFailure> endedBy;
    };
    // Returns every untouched imported stay held in review only for an overlap that is gone to
    // the booked or completed lifecycle of its import, each in its own savepoint, through the
    // group edit commit.
    ImportedStayReviewRepair reconcileUnblockedImportedStayReviews(const domain::Instant& time);
    // A new version of the stay's nightly values, or the stay marked incomplete, at the authority
    // revision the editor saw. Older versions stay stored; an identical repeat of the active
    // version is answered unchanged.
    Result<domain::StayBundleRecord> updateStayNightly(
        const domain::UpdateStayNightlyCommand& command);

    // Period reads over the listings (each id counted once): the active stays with a night in
    // the period, the active income dated in it, and the nights of the active version of each
    // complete active stay in it. An open end reads everything from the start on.
    Result<QList<domain::StayRecord>> staysForProperties(const domain::DomainId& portfolioId,
                                                         const QList<domain::DomainId>& propertyIds,
                                                         const domain::EffectiveDatePeriod& period);
    Result<QList<domain::IncomeTransactionRecord>> incomeForProperties(
        const domain::DomainId& portfolioId, const QList<domain::DomainId>& propertyIds,
        const domain::EffectiveDatePeriod& period);
    Result<QList<domain::RentedNightSourceRow>> rentedNightSourceRows(
        const domain::DomainId& portfolioId, const QList<domain::DomainId>& propertyIds,
        const domain::EffectiveDatePeriod& period);

    // By id, archived ones included; nullopt when the portfolio has no such record.
    Result<std::optional<domain::StayRecord>> stayById(const domain::DomainId& portfolioId,
                                                       const domain::DomainId& stayId);
    Result<std::optional<domain::IncomeTransactionRecord>> incomeById(
        const domain::DomainId& portfolioId, const domain::DomainId& incomeId);
    // The stay, every nightly version and every linked income, read as one snapshot.
    Result<std::optional<domain::StayBundleRecord>> stayBundleById(
        const domain::DomainId& portfolioId, const domain::DomainId& stayId);

    // The listing's active income with what duplicate matching compares: the linked active
    // stay's dates, request id and lifecycle, or the import row's dates and identity.
    Result<QList<domain::IncomeDuplicateEvidence>> duplicateEvidence(
        const domain::DomainId& portfolioId, const domain::DomainId& propertyId);

    // The portfolio's remembered fee rates by booked-from date (rows of one date in the
    // database's order). A stored identifier that does not parse fails the read.
    Result<QList<domain::IncomeFeePreference>> feePreferences(const domain::DomainId& portfolioId);
    // The portfolio's valid fee schedules of active Airbnb listing platforms, by property id and
    // platform id. A stored schedule that is no longer valid (a rate of 120) is left out; a
    // stored text that is not a schedule's JSON object fails the whole read.
    Result<QList<domain::IncomeFeeSchedule>> feeSchedules(const domain::DomainId& portfolioId);
    // Replaces the schedule of the property's platform whole, with its audit event
    // ("income_fee_schedule_saved", settingsUpdated on the property). An invalid schedule is
    // invalidInput "income_fee_schedule_invalid" before anything is read; a platform that is not
    // an active Airbnb platform of the schedule's active property in the portfolio is notFound
    // "income_fee_schedule_scope".
    Result<std::monostate> saveFeeSchedule(const domain::DomainId& portfolioId,
                                           const domain::IncomeFeeSchedule& schedule);

    // Income groups: every income and the stay of a portfolio whose extension rows carry one
    // manual entry group id, read whole and changed in two steps (a preview, then a commit of
    // that preview under an idempotency key).
    //
    // The group with its nightly values, adjustments, linked records and audit trail, read as
    // one snapshot; nullopt when no income and no stay carries the group id.
    Result<std::optional<domain::IncomeGroupDetailRecord>> incomeGroupDetail(
        const domain::DomainId& portfolioId, const domain::DomainId& groupId);
    // The proposed state of a whole group checked against what is stored: a success that may
    // still carry blocking codes (the commit refuses those). notFound "income_group_not_found"
    // when the group has neither income nor stay.
    Result<domain::IncomeGroupEditPreview> previewIncomeGroupEdit(
        const domain::PreviewIncomeGroupEditCommand& command);
    // Writes a previewed edit after rebuilding the preview in its own write: a changed group
    // (or other overlap holds released) is conflict "income_edit_preview_stale", retryable; a
    // remaining blocking code is invalidInput with the first code. Stores a receipt under the
    // hash of the operation id: the same commit again answers the group as it is now, the id
    // used for anything else is conflict "income_operation_idempotency_conflict".
    Result<domain::IncomeGroupCommitRecord> commitIncomeGroupEdit(
        const domain::CommitIncomeGroupEditCommand& command);
    // Archive, restore or (preview only, always blocked) hard delete of the whole group, in the
    // same two steps: a changed group is conflict "income_lifecycle_preview_stale", retryable;
    // receipts and their conflicts as for edits.
    Result<domain::IncomeGroupLifecyclePreview> previewIncomeGroupLifecycle(
        const domain::PreviewIncomeGroupLifecycleCommand& command);
    Result<domain::IncomeGroupCommitRecord> commitIncomeGroupLifecycle(
        const domain::CommitIncomeGroupLifecycleCommand& command);

private:
    PortfolioDatabase* database_;
    domain::DomainIdGenerator* idGenerator_;
};

}  // namespace corvel::data
