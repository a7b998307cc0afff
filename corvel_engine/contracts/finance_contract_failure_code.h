#pragma once

#include "corvel_base/text/enum_text.h"

#include <array>
#include <string_view>

namespace corvel::engine {

enum class FinanceContractFailureCode {
    calculationVersionMismatch,
    duplicateId,
    invalidPeriod,
    invalidQualityValuePair,
    invalidRequest,
    invalidResult,
    invalidScope,
    invalidTrace,
    malformedMessageKey,
    section05CalculationProhibited,
    unknownMetric,
    unknownQualityCode,
    unknownTreatment,
    unsupportedBasis,
};

inline base::EnumTextTable enumTextTable(FinanceContractFailureCode) {
    static constexpr base::EnumTextEntry texts[]{
        {FinanceContractFailureCode::calculationVersionMismatch, "calculation_version_mismatch",
         "calculationVersionMismatch"},
        {FinanceContractFailureCode::duplicateId, "duplicate_id", "duplicateId"},
        {FinanceContractFailureCode::invalidPeriod, "invalid_period", "invalidPeriod"},
        {FinanceContractFailureCode::invalidQualityValuePair, "invalid_quality_value_pair",
         "invalidQualityValuePair"},
        {FinanceContractFailureCode::invalidRequest, "invalid_request", "invalidRequest"},
        {FinanceContractFailureCode::invalidResult, "invalid_result", "invalidResult"},
        {FinanceContractFailureCode::invalidScope, "invalid_scope", "invalidScope"},
        {FinanceContractFailureCode::invalidTrace, "invalid_trace", "invalidTrace"},
        {FinanceContractFailureCode::malformedMessageKey, "malformed_message_key",
         "malformedMessageKey"},
        {FinanceContractFailureCode::section05CalculationProhibited,
         "section05_calculation_prohibited", "section05CalculationProhibited"},
        {FinanceContractFailureCode::unknownMetric, "unknown_metric", "unknownMetric"},
        {FinanceContractFailureCode::unknownQualityCode, "unknown_quality_code",
         "unknownQualityCode"},
        {FinanceContractFailureCode::unknownTreatment, "unknown_treatment", "unknownTreatment"},
        {FinanceContractFailureCode::unsupportedBasis, "unsupported_basis", "unsupportedBasis"},
    };
    return {"FinanceContractFailureCode", texts};
}
}  // namespace corvel::engine
