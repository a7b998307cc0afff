#include "corvel_domain/allocation/stage_a_allocation.h"

#include <QSet>

#include <cstdint>

namespace corvel::domain {

bool stageAShareInputsValid(StageAAllocationMethod method,
                            const QList<StageAAllocationShareInput>& inputs) {
    constexpr std::int64_t maximumRemainder = 1'000'000'000'000;
    if (inputs.isEmpty()) {
        return false;
    }
    QSet<DomainId> listings;
    // Each entry is at most 10000, so the sum cannot overflow.
    std::int64_t basisPoints = 0;
    for (const StageAAllocationShareInput& input : inputs) {
        if (listings.contains(input.propertyId) || input.shareMinor < 0 ||
            input.roundingRemainderMinor < -maximumRemainder ||
            input.roundingRemainderMinor > maximumRemainder) {
            return false;
        }
        listings.insert(input.propertyId);
        switch (method) {
            case StageAAllocationMethod::equal:
                if (input.percentageBasisPoints || input.fixedInputMinor) {
                    return false;
                }
                break;
            case StageAAllocationMethod::percentage:
                if (!input.percentageBasisPoints || *input.percentageBasisPoints < 0 ||
                    *input.percentageBasisPoints > 10000 || input.fixedInputMinor) {
                    return false;
                }
                basisPoints += *input.percentageBasisPoints;
                break;
            case StageAAllocationMethod::fixedAmount:
                if (input.percentageBasisPoints || !input.fixedInputMinor ||
                    *input.fixedInputMinor < 0 || *input.fixedInputMinor != input.shareMinor) {
                    return false;
                }
                break;
        }
    }
    return method != StageAAllocationMethod::percentage || basisPoints == 10000;
}

}  // namespace corvel::domain
