#include "corvel_workflows/imports/contracts/import_wizard_notice.h"

#include <utility>

namespace corvel::workflows {

using domain::ImportWizardNoticeKind;

ImportWizardNotice::ImportWizardNotice(ImportWizardNoticeKind kind, bool recoverable,
                                       std::optional<ImportResultCode> resultCode,
                                       std::optional<QString> code)
    : m_kind(kind), m_recoverable(recoverable), m_resultCode(resultCode), m_code(std::move(code)) {}

ImportWizardNotice ImportWizardNotice::pickerCancelled() {
    return {ImportWizardNoticeKind::pickerCancelled, true, std::nullopt, std::nullopt};
}

ImportWizardNotice ImportWizardNotice::cancelled() {
    return {ImportWizardNoticeKind::cancelled, true, ImportResultCode::cancelledBeforeCommit,
            std::nullopt};
}

ImportWizardNotice ImportWizardNotice::reselectionRequired() {
    return {ImportWizardNoticeKind::reselectionRequired, true, ImportResultCode::previewStale,
            std::nullopt};
}

ImportWizardNotice ImportWizardNotice::previewRegenerated() {
    return {ImportWizardNoticeKind::previewRegenerated, true, std::nullopt, std::nullopt};
}

ImportWizardNotice ImportWizardNotice::previewStale() {
    return {ImportWizardNoticeKind::previewStale, true, std::nullopt, std::nullopt};
}

ImportWizardNotice ImportWizardNotice::profileNotCertified() {
    return {ImportWizardNoticeKind::blockingFailure, false, ImportResultCode::profileNotCertified,
            std::nullopt};
}

ImportWizardNotice ImportWizardNotice::recoverableFailure(QString code) {
    return {ImportWizardNoticeKind::recoverableFailure, true, std::nullopt, std::move(code)};
}

ImportWizardNotice ImportWizardNotice::sourceFailure(QString code, bool retryable) {
    return {retryable ? ImportWizardNoticeKind::recoverableFailure
                      : ImportWizardNoticeKind::blockingFailure,
            retryable, std::nullopt, std::move(code)};
}

QString ImportWizardNotice::stableCode() const {
    if (m_resultCode) {
        return importResultCodeText(*m_resultCode);
    }
    if (m_code) {
        return *m_code;
    }
    return base::enumValueName(m_kind);
}

}  // namespace corvel::workflows
