#include "corvel_engine/contributions/scope_planning_failure.h"

namespace corvel::engine {

base::JsonObject ScopePlanningFailure::toJson() const {
    return base::JsonObject{{"code", base::enumText(code_)},
                            {"operation", operation_},
                            {"safe_context", base::JsonObject()}};
}

}  // namespace corvel::engine
