#pragma once

#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/contracts/import_result_code.h"

#include <QString>

#include <optional>

namespace corvel::workflows {

// What just happened in the import wizard, for its notice banner. Immutable.
class ImportWizardNotice {
public:
    static ImportWizardNotice pickerCancelled();
    static ImportWizardNotice cancelled();
    static ImportWizardNotice reselectionRequired();
    static ImportWizardNotice previewRegenerated();
    static ImportWizardNotice previewStale();
    static ImportWizardNotice profileNotCertified();
    // A recoverable failure of the wizard itself, under one of its "IMPORT_" texts.
    static ImportWizardNotice recoverableFailure(QString code);
    // A rejected normalisation context or preview build, under its source's own code: the user
    // may retry exactly when the failure is retryable.
    static ImportWizardNotice sourceFailure(QString code, bool retryable);

    ImportWizardNotice(domain::ImportWizardNoticeKind kind, bool recoverable,
                       std::optional<ImportResultCode> resultCode, std::optional<QString> code);

    domain::ImportWizardNoticeKind kind() const { return m_kind; }
    bool recoverable() const { return m_recoverable; }
    const std::optional<ImportResultCode>& resultCode() const { return m_resultCode; }
    const std::optional<QString>& code() const { return m_code; }

    // The result code's text, else the code, else the kind's name: the support code shown.
    QString stableCode() const;

    friend bool operator==(const ImportWizardNotice&, const ImportWizardNotice&) = default;

private:
    domain::ImportWizardNoticeKind m_kind;
    bool m_recoverable;
    std::optional<ImportResultCode> m_resultCode;
    std::optional<QString> m_code;
};

}  // namespace corvel::workflows
