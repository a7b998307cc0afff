#pragma once

#include "corvel_engine/ranking/ranking_result.h"

namespace corvel::engine {

// Orders listings or groups by their own results of one metric. Equal values
// share a competition rank (1, 2, 2, 4) and carry a tie notice; entities that
// cannot be ranked stay as unranked rows with the reason. Pure: the same
// request always gives the same result id, rows and fingerprint.
class RankingEngine {
public:
    RankingEngine() = delete;

    // Refuses only a source result that does not answer the request
    // ("ranking_source_validate", safe ids [entity id, result id]).
    static RankingOutcome<RankingResult> calculate(const RankingRequest& request);
};

}  // namespace corvel::engine
