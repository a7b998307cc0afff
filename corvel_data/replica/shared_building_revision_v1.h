#pragma once

#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>

namespace corvel::data {

// One stored version of a group's shared-building configuration as it travels in the replica:
// the configuration with its ids and, as "payload_json", its compact JSON text, so that every
// device renders the same bytes for the same version. Immutable.
class SharedBuildingRevisionV1 {
public:
    // The value of a content map {"codec_version": "1", "portfolio_id", "group_id",
    // "building_id", "version", "operation_id", "payload_json"}. The payload is read strictly
    // (at most 1,048,576 UTF-16 units, 32 nested containers, exact keys, canonical instant and
    // area texts) and must name the same ids and version as the content. The value's content
    // renders the payload anew. Every failure is "invalid_shared_building_revision".
    static std::expected<SharedBuildingRevisionV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content);
    // The value a "set" change of "shared_building_versions" carries, its key naming exactly the
    // decoded portfolio, group and version texts. Every failure is
    // "invalid_shared_building_change".
    static std::expected<SharedBuildingRevisionV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);
    // The value of a configuration, checked by decode ("invalid_shared_building_revision").
    static std::expected<SharedBuildingRevisionV1, sync::SyncFailure> capture(
        const domain::SharedBuildingConfiguration& configuration);

    const domain::SharedBuildingConfiguration& configuration() const { return configuration_; }
    const sync::CanonicalMap& content() const { return content_; }
    // {"portfolio_id", "group_id", "version"}, all texts.
    sync::CanonicalMap changeKey() const;
    // {"entity": "shared_building_versions", "key", "unit": "record", "action": "set",
    // "value": content, "blobs": []}.
    sync::CanonicalMap change() const;
    // The group id text, ":" and the decimal version: one text per version within a portfolio.
    QString key() const;
    const QString& payloadJson() const { return payloadJson_; }

private:
    explicit SharedBuildingRevisionV1(domain::SharedBuildingConfiguration configuration);

    domain::SharedBuildingConfiguration configuration_;
    QString payloadJson_;
    sync::CanonicalMap content_;
};

}  // namespace corvel::data
