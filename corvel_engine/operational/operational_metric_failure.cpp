#include "corvel_engine/operational/operational_metric_failure.h"

#include "corvel_engine/contracts/json_text_list.h"

namespace corvel::engine {

base::JsonObject OperationalMetricFailure::toJson() const {
    return base::JsonObject{
        {"code", wireText(code_)}, {"operation", operation_}, {"safe_ids", jsonTextList(safeIds_)}};
}

}  // namespace corvel::engine
