#include "corvel_workflows/income/income_repository_failure_translation.h"

namespace corvel::workflows {

namespace {

using domain::IncomeFailureKind;
using domain::PersistenceFailureKind;
using TranslatedCode = IncomeWorkflowCode;

bool translationCausedBy(const domain::IncomeFailure& failure, PersistenceFailureKind kind) {
    return failure.cause() && failure.cause()->kind() == kind;
}

TranslatedCode translationStorageCode(const domain::IncomeFailure& failure,
                                      bool lowStorageHasItsOwnCode) {
    if (lowStorageHasItsOwnCode &&
        translationCausedBy(failure, PersistenceFailureKind::lowStorage)) {
        return TranslatedCode::insufficientStorage;
    }
    return failure.retryable() ? TranslatedCode::repositoryBusy
                               : TranslatedCode::unexpectedLocalFailure;
}

IncomeWorkflowFailure translationFailureWith(const domain::IncomeFailure& failure,
                                             TranslatedCode code) {
    return {.code = code, .retryable = failure.retryable()};
}

}  // namespace

IncomeWorkflowFailure manualEntryFailure(const domain::IncomeFailure& failure) {
    switch (failure.kind()) {
        case IncomeFailureKind::conflict:
            return translationFailureWith(failure, TranslatedCode::duplicateSourceReference);
        case IncomeFailureKind::notFound:
            return translationFailureWith(failure, TranslatedCode::propertyReferenceInvalid);
        case IncomeFailureKind::archived:
            return translationFailureWith(failure, TranslatedCode::propertyArchivedHistoricalOnly);
        case IncomeFailureKind::invalidInput:
            return translationFailureWith(failure, TranslatedCode::invalidMoney);
        case IncomeFailureKind::nightlyCoverage:
            return translationFailureWith(failure, TranslatedCode::nightlyValuesDoNotReconcile);
        case IncomeFailureKind::persistence:
            break;
    }
    return translationFailureWith(failure, translationStorageCode(failure, true));
}

IncomeWorkflowFailure adjustmentFailure(const domain::IncomeFailure& failure) {
    switch (failure.kind()) {
        case IncomeFailureKind::conflict:
            return translationFailureWith(failure, failure.code().contains(u"request")
                                                       ? TranslatedCode::duplicateRequestId
                                                       : TranslatedCode::duplicateSourceReference);
        case IncomeFailureKind::notFound:
        case IncomeFailureKind::archived:
            return translationFailureWith(failure, TranslatedCode::adjustmentOriginalRequired);
        case IncomeFailureKind::invalidInput:
            return translationFailureWith(failure, TranslatedCode::invalidMoney);
        case IncomeFailureKind::nightlyCoverage:
            return translationFailureWith(failure, TranslatedCode::nightlyValuesDoNotReconcile);
        case IncomeFailureKind::persistence:
            break;
    }
    return translationFailureWith(failure, translationStorageCode(failure, true));
}

IncomeWorkflowFailure duplicateCommitFailure(const domain::IncomeFailure& failure) {
    switch (failure.kind()) {
        case IncomeFailureKind::conflict:
            return translationFailureWith(failure, TranslatedCode::duplicateSourceReference);
        case IncomeFailureKind::notFound:
        case IncomeFailureKind::archived:
        case IncomeFailureKind::invalidInput:
        case IncomeFailureKind::nightlyCoverage:
            return translationFailureWith(failure, TranslatedCode::unexpectedLocalFailure);
        case IncomeFailureKind::persistence:
            break;
    }
    return translationFailureWith(failure, translationStorageCode(failure, false));
}

IncomeWorkflowFailure detailLifecycleFailure(const domain::IncomeFailure& failure,
                                             const domain::DomainId& groupId) {
    const TranslatedCode code = [&failure] {
        if (translationCausedBy(failure, PersistenceFailureKind::lowStorage)) {
            return TranslatedCode::insufficientStorage;
        }
        if (translationCausedBy(failure, PersistenceFailureKind::databaseBusy)) {
            return TranslatedCode::repositoryBusy;
        }
        switch (failure.kind()) {
            case IncomeFailureKind::conflict:
                return TranslatedCode::recordImpactPreviewStale;
            case IncomeFailureKind::notFound:
                return TranslatedCode::propertyReferenceInvalid;
            case IncomeFailureKind::archived:
                return TranslatedCode::propertyArchivedHistoricalOnly;
            case IncomeFailureKind::invalidInput:
                return failure.code().startsWith(u"income_hard_delete")
                           ? TranslatedCode::linkedRecordsPreventHardDelete
                           : TranslatedCode::staleRecordVersion;
            case IncomeFailureKind::nightlyCoverage:
                return TranslatedCode::nightlyValuesMissing;
            case IncomeFailureKind::persistence:
                break;
        }
        return TranslatedCode::unexpectedLocalFailure;
    }();
    return {.code = code,
            .context = {{QStringLiteral("record_id"), groupId.text()},
                        {QStringLiteral("failure_code"), failure.code()}},
            .retryable = failure.retryable()};
}

}  // namespace corvel::workflows
