#include "corvel_workflows/income/income_repository_failure_translation.h"

namespace corvel::workflows {

namespace {

using domain::IncomeFailureKind;
using domain::PersistenceFailureKind;
using Code = IncomeWorkflowCode;

bool causedBy(const domain::IncomeFailure& failure, PersistenceFailureKind kind) {
    return failure.cause() && failure.cause()->kind() == kind;
}

Code storageCode(const domain::IncomeFailure& failure, bool lowStorageHasItsOwnCode) {
    if (lowStorageHasItsOwnCode && causedBy(failure, PersistenceFailureKind::lowStorage)) {
        return Code::insufficientStorage;
    }
    return failure.retryable() ? Code::repositoryBusy : Code::unexpectedLocalFailure;
}

IncomeWorkflowFailure translatedFailure(const domain::IncomeFailure& failure, Code code) {
    return {.code = code, .retryable = failure.retryable()};
}

}  // namespace

IncomeWorkflowFailure manualEntryFailure(const domain::IncomeFailure& failure) {
    switch (failure.kind()) {
        case IncomeFailureKind::conflict:
            return translatedFailure(failure, Code::duplicateSourceReference);
        case IncomeFailureKind::notFound:
            return translatedFailure(failure, Code::propertyReferenceInvalid);
        case IncomeFailureKind::archived:
            return translatedFailure(failure, Code::propertyArchivedHistoricalOnly);
        case IncomeFailureKind::invalidInput:
            return translatedFailure(failure, Code::invalidMoney);
        case IncomeFailureKind::nightlyCoverage:
            return translatedFailure(failure, Code::nightlyValuesDoNotReconcile);
        case IncomeFailureKind::persistence:
            break;
    }
    return translatedFailure(failure, storageCode(failure, true));
}

IncomeWorkflowFailure adjustmentFailure(const domain::IncomeFailure& failure) {
    switch (failure.kind()) {
        case IncomeFailureKind::conflict:
            return translatedFailure(failure, failure.code().contains(u"request")
                                                  ? Code::duplicateRequestId
                                                  : Code::duplicateSourceReference);
        case IncomeFailureKind::notFound:
        case IncomeFailureKind::archived:
            return translatedFailure(failure, Code::adjustmentOriginalRequired);
        case IncomeFailureKind::invalidInput:
            return translatedFailure(failure, Code::invalidMoney);
        case IncomeFailureKind::nightlyCoverage:
            return translatedFailure(failure, Code::nightlyValuesDoNotReconcile);
        case IncomeFailureKind::persistence:
            break;
    }
    return translatedFailure(failure, storageCode(failure, true));
}

IncomeWorkflowFailure duplicateCommitFailure(const domain::IncomeFailure& failure) {
    switch (failure.kind()) {
        case IncomeFailureKind::conflict:
            return translatedFailure(failure, Code::duplicateSourceReference);
        case IncomeFailureKind::notFound:
        case IncomeFailureKind::archived:
        case IncomeFailureKind::invalidInput:
        case IncomeFailureKind::nightlyCoverage:
            return translatedFailure(failure, Code::unexpectedLocalFailure);
        case IncomeFailureKind::persistence:
            break;
    }
    return translatedFailure(failure, storageCode(failure, false));
}

IncomeWorkflowFailure detailLifecycleFailure(const domain::IncomeFailure& failure,
                                             const domain::DomainId& groupId) {
    const Code code = [&failure] {
        if (causedBy(failure, PersistenceFailureKind::lowStorage)) {
            return Code::insufficientStorage;
        }
        if (causedBy(failure, PersistenceFailureKind::databaseBusy)) {
            return Code::repositoryBusy;
        }
        switch (failure.kind()) {
            case IncomeFailureKind::conflict:
                return Code::recordImpactPreviewStale;
            case IncomeFailureKind::notFound:
                return Code::propertyReferenceInvalid;
            case IncomeFailureKind::archived:
                return Code::propertyArchivedHistoricalOnly;
            case IncomeFailureKind::invalidInput:
                return failure.code().startsWith(u"income_hard_delete")
                           ? Code::linkedRecordsPreventHardDelete
                           : Code::staleRecordVersion;
            case IncomeFailureKind::nightlyCoverage:
                return Code::nightlyValuesMissing;
            case IncomeFailureKind::persistence:
                break;
        }
        return Code::unexpectedLocalFailure;
    }();
    return {.code = code,
            .context = {{QStringLiteral("record_id"), groupId.text()},
                        {QStringLiteral("failure_code"), failure.code()}},
            .retryable = failure.retryable()};
}

}  // namespace corvel::workflows
