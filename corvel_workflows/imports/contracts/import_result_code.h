#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/imports/import_enums.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace corvel::workflows {

// The catalogued outcomes of a CSV import. The declaration order is the order in which the CSV
// analysis reports its codes; lists shown to the user sort by the code text instead. The
// enumeration's text is the stable "IMPORT_" code; its name is the value's own name.
enum class ImportResultCode {
    emptyFile,
    fileTooLarge,
    unsupportedEncoding,
    ambiguousDelimiter,
    malformedCsv,
    profileNotCertified,
    requiredHeaderMissing,
    unknownRequiredSemantic,
    unknownOptionalColumn,
    adjustmentBreakdownUnknown,
    unmappedListing,
    archivedProperty,
    ambiguousMapping,
    currencyMismatch,
    exactFileDuplicate,
    exactRowDuplicate,
    businessOverlap,
    nightOverlap,
    payoutOnlyRateInsufficient,
    previewStale,
    commitInterruptedNoMutation,
    rollbackConflict,
    lowStorage,
    cancelledBeforeCommit,
};

base::EnumTextTable enumTextTable(ImportResultCode);

// The stable code text, for example "IMPORT_EMPTY_FILE".
QString importResultCodeText(ImportResultCode code);
domain::ImportSeverity importResultSeverity(ImportResultCode code);
// "ImportResultCode.emptyFile": for logs and debugging only.
QString importResultDebugText(ImportResultCode code);
std::optional<ImportResultCode> parseImportResultCode(QStringView codeText);
// Every value, in declaration order.
std::span<const ImportResultCode> allImportResultCodes();
// Sorted by code text (UTF-16 code units), without repeats: the order of the lists the wizard
// shows.
QList<ImportResultCode> sortedByCodeText(QList<ImportResultCode> codes);
// True when any code is blocking; `info` codes never block.
bool anyBlocking(std::span<const ImportResultCode> codes);

}  // namespace corvel::workflows
