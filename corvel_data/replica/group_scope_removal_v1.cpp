#include "corvel_data/replica/group_scope_removal_v1.h"

namespace corvel::data {

sync::CanonicalMap GroupScopeRemovalV1::original() const {
    return sync::CanonicalMap{
        {"entity", removed_.entity()},
        {"key", removed_.key()},
        {"unit", "record"},
        {"action", "set"},
        {"value", removed_.content()},
        {"blobs", sync::CanonicalList{}},
    };
}

sync::CanonicalList GroupScopeRemovalV1::changes() const {
    const sync::CanonicalMap record = original();
    sync::CanonicalMap deletion = record;
    deletion.insert(QStringLiteral("action"), QStringLiteral("delete"));
    deletion.insert(QStringLiteral("value"), sync::CanonicalValue());
    sync::CanonicalMap removal = record;
    removal.insert(QStringLiteral("unit"), QStringLiteral("removal"));
    removal.insert(QStringLiteral("value"),
                   sync::CanonicalMap{{"codec_version", "1"}, {"previous", record}});
    return sync::CanonicalList{deletion, removal};
}

}  // namespace corvel::data
