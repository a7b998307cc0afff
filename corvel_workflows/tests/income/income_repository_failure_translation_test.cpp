#include "corvel_workflows/income/income_repository_failure_translation.h"

#include "corvel_data/income/income_result.h"
#include "corvel_data/persistence/persistence_failure_classification.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using domain::IncomeFailure;
using domain::IncomeFailureKind;
using Code = IncomeWorkflowCode;
namespace failures = data::persistence_failures;
namespace codes = data::income_codes;

IncomeFailure refused(IncomeFailureKind kind, const char* code, bool retryable = false) {
    return data::incomeFailure(kind, code, retryable);
}

IncomeFailure storage(const domain::PersistenceFailure& cause) {
    return IncomeFailure::fromPersistenceFailure(cause);
}

// One repository failure and the code each workflow answers with.
struct TranslationCase {
    IncomeFailure failure;
    Code manualEntry;
    Code adjustment;
    Code duplicateCommit;
    Code detailLifecycle;
};

TEST(IncomeRepositoryFailureTranslation, EachWorkflowAnswersWithItsOwnCode) {
    const TranslationCase cases[] = {
        {refused(IncomeFailureKind::conflict, codes::staySourceIdentityConflict),
         Code::duplicateSourceReference, Code::duplicateSourceReference,
         Code::duplicateSourceReference, Code::recordImpactPreviewStale},
        {refused(IncomeFailureKind::conflict, codes::adjustmentRequestIdentityConflict),
         Code::duplicateSourceReference, Code::duplicateRequestId, Code::duplicateSourceReference,
         Code::recordImpactPreviewStale},
        {refused(IncomeFailureKind::conflict, codes::adjustmentSourceIdentityConflict),
         Code::duplicateSourceReference, Code::duplicateSourceReference,
         Code::duplicateSourceReference, Code::recordImpactPreviewStale},
        {refused(IncomeFailureKind::conflict, codes::incomeEditPreviewStale, true),
         Code::duplicateSourceReference, Code::duplicateSourceReference,
         Code::duplicateSourceReference, Code::recordImpactPreviewStale},
        {refused(IncomeFailureKind::notFound, codes::incomePropertyNotFound),
         Code::propertyReferenceInvalid, Code::adjustmentOriginalRequired,
         Code::unexpectedLocalFailure, Code::propertyReferenceInvalid},
        {refused(IncomeFailureKind::archived, codes::nightlyRevisionStayArchived),
         Code::propertyArchivedHistoricalOnly, Code::adjustmentOriginalRequired,
         Code::unexpectedLocalFailure, Code::propertyArchivedHistoricalOnly},
        {refused(IncomeFailureKind::invalidInput, codes::standaloneIncomeInputInvalid),
         Code::invalidMoney, Code::invalidMoney, Code::unexpectedLocalFailure,
         Code::staleRecordVersion},
        {refused(IncomeFailureKind::invalidInput, "income_hard_delete_linked"), Code::invalidMoney,
         Code::invalidMoney, Code::unexpectedLocalFailure, Code::linkedRecordsPreventHardDelete},
        {refused(IncomeFailureKind::nightlyCoverage, codes::nightlyCoverageOrSumInvalid),
         Code::nightlyValuesDoNotReconcile, Code::nightlyValuesDoNotReconcile,
         Code::unexpectedLocalFailure, Code::nightlyValuesMissing},
        {storage(failures::capacityExhausted()), Code::insufficientStorage,
         Code::insufficientStorage, Code::repositoryBusy, Code::insufficientStorage},
        {storage(failures::temporarilyBusy()), Code::repositoryBusy, Code::repositoryBusy,
         Code::repositoryBusy, Code::repositoryBusy},
        {storage(failures::cancelled()), Code::repositoryBusy, Code::repositoryBusy,
         Code::repositoryBusy, Code::unexpectedLocalFailure},
        {storage(failures::operationFailed()), Code::unexpectedLocalFailure,
         Code::unexpectedLocalFailure, Code::unexpectedLocalFailure, Code::unexpectedLocalFailure},
        {storage(failures::metadataInvalid()), Code::unexpectedLocalFailure,
         Code::unexpectedLocalFailure, Code::unexpectedLocalFailure, Code::unexpectedLocalFailure},
    };
    const domain::DomainId groupId =
        *domain::DomainId::tryParse(u"01890a5d-ac96-774b-bcce-b302099a8057");
    for (const TranslationCase& item : cases) {
        const std::string label = item.failure.code().toStdString();
        const bool retryable = item.failure.retryable();
        const IncomeWorkflowFailure plain[] = {manualEntryFailure(item.failure),
                                               adjustmentFailure(item.failure),
                                               duplicateCommitFailure(item.failure)};
        const Code expected[] = {item.manualEntry, item.adjustment, item.duplicateCommit};
        for (std::size_t i = 0; i < std::size(plain); ++i) {
            EXPECT_EQ(plain[i],
                      (IncomeWorkflowFailure{.code = expected[i], .retryable = retryable}))
                << label << " in workflow " << i;
        }
        EXPECT_EQ(detailLifecycleFailure(item.failure, groupId),
                  (IncomeWorkflowFailure{
                      .code = item.detailLifecycle,
                      .context = {{QStringLiteral("record_id"), groupId.text()},
                                  {QStringLiteral("failure_code"), item.failure.code()}},
                      .retryable = retryable}))
            << label;
    }
}

TEST(IncomeRepositoryFailureTranslation, StorageCauseWinsOnlyInDetailAndLifecycle) {
    // A refusal of another kind that still carries a storage cause.
    const IncomeFailure conflictWithBusyCause(IncomeFailureKind::conflict,
                                              QStringLiteral("income_conflict"), true,
                                              failures::temporarilyBusy());
    const domain::DomainId groupId =
        *domain::DomainId::tryParse(u"01890a5d-ac96-774b-bcce-b302099a8057");
    EXPECT_EQ(detailLifecycleFailure(conflictWithBusyCause, groupId).code, Code::repositoryBusy);
    EXPECT_EQ(manualEntryFailure(conflictWithBusyCause).code, Code::duplicateSourceReference);

    // Low storage that the database layer reports as final is still low storage.
    const IncomeFailure finalLowStorage(
        IncomeFailureKind::persistence, QStringLiteral("db_storage_capacity_exhausted"), false,
        domain::PersistenceFailure(domain::PersistenceFailureKind::lowStorage,
                                   QStringLiteral("db_storage_capacity_exhausted"), false));
    EXPECT_EQ(manualEntryFailure(finalLowStorage),
              (IncomeWorkflowFailure{.code = Code::insufficientStorage, .retryable = false}));
    EXPECT_EQ(duplicateCommitFailure(finalLowStorage).code, Code::unexpectedLocalFailure);
}

}  // namespace
}  // namespace corvel::workflows
