#include "corvel_workflows/imports/contracts/import_result_code.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace corvel::workflows {
namespace {

using Code = ImportResultCode;
using domain::ImportSeverity;

struct ImportResultCodeEntry {
    Code value;
    std::string_view text;
    std::string_view name;
    ImportSeverity severity;
};

constexpr ImportResultCodeEntry kImportResultCodeEntries[]{
    {Code::emptyFile, "IMPORT_EMPTY_FILE", "emptyFile", ImportSeverity::blocking},
    {Code::fileTooLarge, "IMPORT_FILE_TOO_LARGE", "fileTooLarge", ImportSeverity::blocking},
    {Code::unsupportedEncoding, "IMPORT_UNSUPPORTED_ENCODING", "unsupportedEncoding",
     ImportSeverity::blocking},
    {Code::ambiguousDelimiter, "IMPORT_AMBIGUOUS_DELIMITER", "ambiguousDelimiter",
     ImportSeverity::blocking},
    {Code::malformedCsv, "IMPORT_MALFORMED_CSV", "malformedCsv", ImportSeverity::blocking},
    {Code::profileNotCertified, "IMPORT_PROFILE_NOT_CERTIFIED", "profileNotCertified",
     ImportSeverity::blocking},
    {Code::requiredHeaderMissing, "IMPORT_REQUIRED_HEADER_MISSING", "requiredHeaderMissing",
     ImportSeverity::blocking},
    {Code::unknownRequiredSemantic, "IMPORT_UNKNOWN_REQUIRED_SEMANTIC", "unknownRequiredSemantic",
     ImportSeverity::blocking},
    {Code::unknownOptionalColumn, "IMPORT_UNKNOWN_OPTIONAL_COLUMN", "unknownOptionalColumn",
     ImportSeverity::warning},
    {Code::adjustmentBreakdownUnknown, "IMPORT_ADJUSTMENT_BREAKDOWN_UNKNOWN",
     "adjustmentBreakdownUnknown", ImportSeverity::warning},
    {Code::unmappedListing, "IMPORT_UNMAPPED_LISTING", "unmappedListing", ImportSeverity::blocking},
    {Code::archivedProperty, "IMPORT_ARCHIVED_PROPERTY", "archivedProperty",
     ImportSeverity::blocking},
    {Code::ambiguousMapping, "IMPORT_AMBIGUOUS_MAPPING", "ambiguousMapping",
     ImportSeverity::blocking},
    {Code::currencyMismatch, "IMPORT_CURRENCY_MISMATCH", "currencyMismatch",
     ImportSeverity::blocking},
    {Code::exactFileDuplicate, "IMPORT_EXACT_FILE_DUPLICATE", "exactFileDuplicate",
     ImportSeverity::blocking},
    {Code::exactRowDuplicate, "IMPORT_EXACT_ROW_DUPLICATE", "exactRowDuplicate",
     ImportSeverity::warning},
    {Code::businessOverlap, "IMPORT_BUSINESS_OVERLAP", "businessOverlap", ImportSeverity::warning},
    {Code::nightOverlap, "IMPORT_NIGHT_OVERLAP", "nightOverlap", ImportSeverity::warning},
    {Code::payoutOnlyRateInsufficient, "IMPORT_PAYOUT_ONLY_RATE_INSUFFICIENT",
     "payoutOnlyRateInsufficient", ImportSeverity::warning},
    {Code::previewStale, "IMPORT_PREVIEW_STALE", "previewStale", ImportSeverity::blocking},
    {Code::commitInterruptedNoMutation, "IMPORT_COMMIT_INTERRUPTED_NO_MUTATION",
     "commitInterruptedNoMutation", ImportSeverity::blocking},
    {Code::rollbackConflict, "IMPORT_ROLLBACK_CONFLICT", "rollbackConflict",
     ImportSeverity::blocking},
    {Code::lowStorage, "IMPORT_LOW_STORAGE", "lowStorage", ImportSeverity::blocking},
    {Code::cancelledBeforeCommit, "IMPORT_CANCELLED_BEFORE_COMMIT", "cancelledBeforeCommit",
     ImportSeverity::info},
};

constexpr std::size_t kImportResultCodeCount = std::size(kImportResultCodeEntries);

constexpr bool importResultEntriesInDeclarationOrder() {
    for (std::size_t index = 0; index < kImportResultCodeCount; ++index) {
        if (static_cast<std::size_t>(kImportResultCodeEntries[index].value) != index) {
            return false;
        }
    }
    return true;
}
static_assert(importResultEntriesInDeclarationOrder());

template <std::size_t... Index>
constexpr auto importResultTextEntries(std::index_sequence<Index...>) {
    return std::array<base::EnumTextEntry, sizeof...(Index)>{base::EnumTextEntry(
        kImportResultCodeEntries[Index].value, kImportResultCodeEntries[Index].text,
        kImportResultCodeEntries[Index].name)...};
}

constexpr auto kImportResultTextEntries =
    importResultTextEntries(std::make_index_sequence<kImportResultCodeCount>());

constexpr auto kAllImportResultCodes = [] {
    std::array<Code, kImportResultCodeCount> codes{};
    for (std::size_t index = 0; index < kImportResultCodeCount; ++index) {
        codes[index] = kImportResultCodeEntries[index].value;
    }
    return codes;
}();

}  // namespace

base::EnumTextTable enumTextTable(ImportResultCode) {
    return {"ImportResultCode", kImportResultTextEntries};
}

QString importResultCodeText(ImportResultCode code) {
    return base::enumText(code);
}

domain::ImportSeverity importResultSeverity(ImportResultCode code) {
    return kImportResultCodeEntries[static_cast<std::size_t>(code)].severity;
}

QString importResultDebugText(ImportResultCode code) {
    return base::enumDiagnosticText(code);
}

std::optional<ImportResultCode> parseImportResultCode(QStringView codeText) {
    return base::parseEnumText<ImportResultCode>(codeText);
}

std::span<const ImportResultCode> allImportResultCodes() {
    return kAllImportResultCodes;
}

QList<ImportResultCode> sortedByCodeText(QList<ImportResultCode> codes) {
    std::sort(codes.begin(), codes.end(), [](ImportResultCode left, ImportResultCode right) {
        return QStringView(importResultCodeText(left)) < QStringView(importResultCodeText(right));
    });
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

bool anyBlocking(std::span<const ImportResultCode> codes) {
    return std::ranges::any_of(codes, [](ImportResultCode code) {
        return importResultSeverity(code) == domain::ImportSeverity::blocking;
    });
}

}  // namespace corvel::workflows
