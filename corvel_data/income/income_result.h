#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_domain/contracts/persistence/income_result.h"

#include <exception>

namespace corvel::data {

// Every operation of SqlIncomeRepository answers an IncomeResult: IncomeSuccess with the value,
// or IncomeRejected with an IncomeFailure {kind, code, retryable, cause}. The cause is present
// only for kind persistence: the classified database failure the code was taken from.
using domain::IncomeFailure;
using domain::IncomeFailureKind;
using domain::IncomeRejected;
using domain::IncomeResult;
using domain::IncomeSuccess;

// The repository's own failure codes, the stable texts workflows map to their own codes. The
// persistence kind carries the classified database codes ("db_temporarily_busy", ...) instead.
namespace income_codes {
// invalidInput
inline constexpr char stayBundleInputInvalid[] = "stay_bundle_input_invalid";
inline constexpr char accommodationComponentMismatch[] = "accommodation_component_mismatch";
inline constexpr char nightlyProvenanceInvalid[] = "nightly_provenance_invalid";
inline constexpr char incomeBundleInputInvalid[] = "income_bundle_input_invalid";
inline constexpr char standaloneIncomeInputInvalid[] = "standalone_income_input_invalid";
inline constexpr char incomeImportPayoutMismatch[] = "income_import_payout_mismatch";
inline constexpr char nightlyRevisionInputInvalid[] = "nightly_revision_input_invalid";
inline constexpr char nightlyRevisionProvenanceInvalid[] = "nightly_revision_provenance_invalid";
inline constexpr char adjustmentInputInvalid[] = "adjustment_input_invalid";
inline constexpr char adjustmentOriginalMismatch[] = "adjustment_original_mismatch";
inline constexpr char duplicateOriginalMismatch[] = "duplicate_original_mismatch";
// nightlyCoverage
inline constexpr char nightlyVersionRequired[] = "nightly_version_required";
inline constexpr char nightlyCoverageOrSumInvalid[] = "nightly_coverage_or_sum_invalid";
inline constexpr char nightlyRevisionCoverageOrSumInvalid[] =
    "nightly_revision_coverage_or_sum_invalid";
inline constexpr char adjustmentNightlyCoverageOrSumInvalid[] =
    "adjustment_nightly_coverage_or_sum_invalid";
inline constexpr char adjustmentNightlyOriginalInvalid[] = "adjustment_nightly_original_invalid";
inline constexpr char adjustmentNightlyOriginalMismatch[] = "adjustment_nightly_original_mismatch";
// notFound
inline constexpr char stayPropertyNotFound[] = "stay_property_not_found";
inline constexpr char incomePropertyNotFound[] = "income_property_not_found";
inline constexpr char nightlyRevisionStayNotFound[] = "nightly_revision_stay_not_found";
inline constexpr char incomeGroupNotFound[] = "income_group_not_found";
inline constexpr char adjustmentPropertyNotFound[] = "adjustment_property_not_found";
inline constexpr char adjustmentOriginalNotAvailable[] = "adjustment_original_not_available";
// archived
inline constexpr char nightlyRevisionStayArchived[] = "nightly_revision_stay_archived";
// conflict
inline constexpr char staySourceIdentityConflict[] = "stay_source_identity_conflict";
inline constexpr char manualRequestIdentityConflict[] = "manual_request_identity_conflict";
inline constexpr char incomeEstimateRetryChanged[] = "income_estimate_retry_changed";
inline constexpr char incomeSourceIdentityConflict[] = "income_source_identity_conflict";
inline constexpr char incomeEstimateChanged[] = "income_estimate_changed";
inline constexpr char incomeEstimateHasAdjustments[] = "income_estimate_has_adjustments";
inline constexpr char incomeImportPlatformAmbiguous[] = "income_import_platform_ambiguous";
inline constexpr char nightlyRevisionStale[] = "nightly_revision_stale";
inline constexpr char nightlyVersionIdentityConflict[] = "nightly_version_identity_conflict";
inline constexpr char incomeEditPreviewStale[] = "income_edit_preview_stale";  // retryable
inline constexpr char incomeLifecyclePreviewStale[] =
    "income_lifecycle_preview_stale";  // retryable
inline constexpr char incomeOperationIdempotencyConflict[] =
    "income_operation_idempotency_conflict";
inline constexpr char adjustmentSourceIdentityConflict[] = "adjustment_source_identity_conflict";
inline constexpr char adjustmentRequestIdentityConflict[] = "adjustment_request_identity_conflict";
inline constexpr char incomeConflict[] = "income_conflict";
}  // namespace income_codes

// A refusal by the repository's own rules (retryable only where a code says so).
IncomeFailure incomeFailure(IncomeFailureKind kind, const char* code, bool retryable = false);

// What an income operation raised, as its rejection. A constraint failure of SQLite is read by
// its message, first hit wins: the adjustment target abort is "adjustment_original_mismatch",
// the duplicate target abort "duplicate_original_mismatch", the adjustment nightly target abort
// (nightlyCoverage) "adjustment_nightly_original_mismatch"; a unique violation or any other
// abort of the income tables conflict "income_conflict". Anything else (busy, full, corrupt
// metadata, a cancelled operation, a stored value that does not decode, any other exception)
// is classified as a persistence failure with its code, retryable flag and cause. Never throws.
IncomeFailure mapIncomeError(std::exception_ptr raised) noexcept;
IncomeFailure mapIncomeError(const PersistenceError& error) noexcept;

}  // namespace corvel::data
