#pragma once

#include "corvel_data/replica/shared_income_default_v1.h"

namespace corvel::data {

// The removal of one income default: the removed value as the earlier replica knew it, so that a
// value another device changed meanwhile is not deleted unseen.
struct IncomeDefaultRemovalV1 {
    SharedIncomeDefaultV1 value;
};

}  // namespace corvel::data
