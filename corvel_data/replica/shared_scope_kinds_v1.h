#pragma once

#include "corvel_data/replica/shared_scope_value_v1.h"

namespace corvel::data {

// The constant getters and the strict decoder of one scope value kind.
template <SharedScopeKind Kind>
class SharedScopeKindV1 {
public:
    static const QString& entity() { return sharedScopeForm(Kind).entity; }
    static const QString& keyField() { return sharedScopeForm(Kind).keyField; }
    static const QStringList& identityFields() { return sharedScopeForm(Kind).identityFields; }
    static const QList<SharedScopeUnit>& units() { return sharedScopeForm(Kind).units; }
    static std::expected<SharedScopeValueV1, sync::SyncFailure> decode(
        const sync::CanonicalMap& content) {
        return SharedScopeValueV1::decode(Kind, content);
    }
};

// A row of `properties`, wrapping a PropertyRecord without the extension fields.
class SharedPropertyRootV1 : public SharedScopeKindV1<SharedScopeKind::propertyRoot> {
public:
    static sync::CanonicalMap contentOf(const domain::PropertyRecord& record) {
        return SharedScopeValueV1::contentOf(record);
    }
};

// A row of `property_groups`, wrapping a PropertyGroupRecord without notes.
class SharedGroupRootV1 : public SharedScopeKindV1<SharedScopeKind::groupRoot> {
public:
    static sync::CanonicalMap contentOf(const domain::PropertyGroupRecord& record) {
        return SharedScopeValueV1::contentOf(record);
    }
};

// A row of `property_group_memberships`.
class SharedMembershipV1 : public SharedScopeKindV1<SharedScopeKind::membership> {
public:
    static sync::CanonicalMap contentOf(const domain::PropertyGroupMembershipRecord& record) {
        return SharedScopeValueV1::contentOf(record);
    }
};

// A row of `property_lifecycle_extensions`.
class SharedPropertyMetadataV1 : public SharedScopeKindV1<SharedScopeKind::propertyMetadata> {};

// A row of `property_group_lifecycle_extensions`.
class SharedGroupMetadataV1 : public SharedScopeKindV1<SharedScopeKind::groupMetadata> {};

// A row of `membership_order_extensions`.
class SharedMembershipOrderV1 : public SharedScopeKindV1<SharedScopeKind::membershipOrder> {};

}  // namespace corvel::data
