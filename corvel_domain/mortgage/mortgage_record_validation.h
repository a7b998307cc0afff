#pragma once

#include "corvel_domain/mortgage/mortgage_record_input.h"

namespace corvel::domain {

// Whether a combination of input fields makes sense; each answers false instead of failing,
// and callers attach their own rejection code.
bool mortgagePaymentDetailsValid(const MortgageRecordInput& input);
bool mortgageDueDateValid(const MortgageRecordInput& input);
bool mortgageAnnualEntryValid(const MortgageRecordInput& input);
bool mortgageAnnualRentalSharesValid(const MortgageRecordInput& input);
bool mortgageReimbursementOptionsValid(const MortgageRecordInput& input);

}  // namespace corvel::domain
