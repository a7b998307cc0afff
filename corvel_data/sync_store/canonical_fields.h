#pragma once

#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QString>

// Field reads over canonical maps shared by the resolution, evidence and view code of the store.
namespace corvel::data::canonical_fields {

// The text of a member; empty when the member is absent or not text.
inline QString text(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    if (value == nullptr) {
        return {};
    }
    const QString* string = value->toString();
    return string == nullptr ? QString() : *string;
}

// The map under a key ("expected_object" as a format failure otherwise).
inline sync::CanonicalMap map(const sync::CanonicalMap& owner, const QString& key) {
    return protocolValue(sync::object(owner.value(key)));
}

// The content digest of a value (format failures thrown).
inline QString digest(QStringView purpose, const sync::CanonicalValue& value) {
    return protocolValue(sync::contentDigest(purpose, value));
}

}  // namespace corvel::data::canonical_fields
