#pragma once

#include "corvel_engine/vocabulary/enum_text.h"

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

template <>
struct EnumTexts<FinanceContractFailureCode> {
    static constexpr std::string_view typeName = "FinanceContractFailureCode";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<FinanceContractFailureCode>, 14> values{{
        {FinanceContractFailureCode::calculationVersionMismatch, "calculationVersionMismatch",
         "calculation_version_mismatch"},
        {FinanceContractFailureCode::duplicateId, "duplicateId", "duplicate_id"},
        {FinanceContractFailureCode::invalidPeriod, "invalidPeriod", "invalid_period"},
        {FinanceContractFailureCode::invalidQualityValuePair, "invalidQualityValuePair",
         "invalid_quality_value_pair"},
        {FinanceContractFailureCode::invalidRequest, "invalidRequest", "invalid_request"},
        {FinanceContractFailureCode::invalidResult, "invalidResult", "invalid_result"},
        {FinanceContractFailureCode::invalidScope, "invalidScope", "invalid_scope"},
        {FinanceContractFailureCode::invalidTrace, "invalidTrace", "invalid_trace"},
        {FinanceContractFailureCode::malformedMessageKey, "malformedMessageKey",
         "malformed_message_key"},
        {FinanceContractFailureCode::section05CalculationProhibited,
         "section05CalculationProhibited", "section05_calculation_prohibited"},
        {FinanceContractFailureCode::unknownMetric, "unknownMetric", "unknown_metric"},
        {FinanceContractFailureCode::unknownQualityCode, "unknownQualityCode",
         "unknown_quality_code"},
        {FinanceContractFailureCode::unknownTreatment, "unknownTreatment", "unknown_treatment"},
        {FinanceContractFailureCode::unsupportedBasis, "unsupportedBasis", "unsupported_basis"},
    }};
};
}  // namespace corvel::engine
