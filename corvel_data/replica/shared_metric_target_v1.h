#pragma once

#include "corvel_domain/analysis_configuration_models/local_metric_target_record.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>

namespace corvel::data {

// One local metric target as a replica configuration value of the entity
// "local_metric_targets": its value map carries "version" "1" and the 17 columns of the row, and
// its change the unit "configuration" with the key {"id"}. Immutable.
class SharedMetricTargetV1 {
public:
    explicit SharedMetricTargetV1(domain::LocalMetricTargetRecord record);

    // The value a change carries: exactly the keys "entity key unit action value blobs", a key
    // of exactly {"id"} naming the decoded target, the entity "local_metric_targets", the unit
    // "configuration", the action "set" and no blobs. Every failure, also inside decode, is
    // "invalid_metric_target_change".
    static std::expected<SharedMetricTargetV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);
    // The value of a value map of exactly the 18 keys; every broken rule is
    // "invalid_metric_target_content". Instants are canonical texts (milliseconds, or
    // microseconds when not zero).
    static std::expected<SharedMetricTargetV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& map);
    // The value map of a record, in column order.
    static sync::CanonicalMap contentOf(const domain::LocalMetricTargetRecord& record);

    const domain::LocalMetricTargetRecord& record() const { return record_; }
    const sync::CanonicalMap& content() const { return content_; }
    // {"entity", "key": {"id"}, "unit": "configuration", "action": "set", "value", "blobs": []}.
    sync::CanonicalMap change() const;

    // contentDigest("metric_target_series") over the portfolio, metric, scope and dimension:
    // targets of one series must not overlap in time.
    QString series() const;
    // contentDigest("metric_target_identity") over the content without "effective_to" and
    // "archived_at": what never changes once the target exists.
    QString identityDigest() const;
    // contentDigest("metric_target") over the content.
    QString digest() const;

private:
    domain::LocalMetricTargetRecord record_;
    sync::CanonicalMap content_;
};

}  // namespace corvel::data
