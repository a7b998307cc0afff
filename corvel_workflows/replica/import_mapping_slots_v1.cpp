#include "corvel_workflows/replica/import_mapping_slots_v1.h"

#include "corvel_data/replica/shared_import_value_v1.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/edit_stamp.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;
using data::SharedImportValueV1;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;

const QString importMappingEntity = u"import_listing_mappings"_s;

bool importMappingChange(const CanonicalValue& change) {
    return change.toObject()->value(u"entity"_s) == CanonicalValue(importMappingEntity);
}

struct SlottedImportMapping {
    SharedImportValueV1 mapping;
    // The content digest of [portfolio id, source profile id, source listing key].
    QString slot;
};

std::expected<SlottedImportMapping, ConflictFailure> importMappingSlotted(
    const CanonicalValue& change) {
    auto mapping = SharedImportValueV1::decodeChange(change);
    if (!mapping) {
        return std::unexpected(ConflictFailure(mapping.error()));
    }
    auto slot = sync::contentDigest(
        u"import_mapping_slot", CanonicalList{mapping->required(u"portfolio_id"),
                                              mapping->required(u"source_profile_id"),
                                              mapping->required(u"source_listing_key")});
    if (!slot) {
        return std::unexpected(ConflictFailure(slot.error()));
    }
    return SlottedImportMapping{std::move(*mapping), std::move(*slot)};
}

bool importMappingActive(const SharedImportValueV1& mapping) {
    return mapping.text(u"status") == u"active"_s;
}

}  // namespace

std::expected<CanonicalList, ConflictFailure> ImportMappingSlotsV1::resolve(
    const QList<ProtocolOperation>& operations, const CanonicalList& changes) {
    struct Filed {
        const ProtocolOperation* operation;
        QList<SharedImportValueV1> mappings;
    };
    // Slot -> the operations that wrote a mapping of it, in operation order. Maps keep every
    // later walk in one order on every device.
    QMap<QString, QList<Filed>> bySlot;
    QSet<QString> seen;
    for (const ProtocolOperation& operation : operations) {
        if (seen.contains(operation.id())) {
            continue;
        }
        seen.insert(operation.id());
        for (const CanonicalValue& change : operation.changes()) {
            if (!importMappingChange(change)) {
                continue;
            }
            auto slotted = importMappingSlotted(change);
            if (!slotted) {
                return std::unexpected(slotted.error());
            }
            QList<Filed>& filed = bySlot[slotted->slot];
            if (filed.isEmpty() || filed.last().operation != &operation) {
                filed.append(Filed{&operation, {}});
            }
            filed.last().mappings.append(std::move(slotted->mapping));
        }
    }

    // Slot -> the id of the mapping that stays active there, empty when none does.
    QMap<QString, QString> winners;
    for (auto it = bySlot.cbegin(); it != bySlot.cend(); ++it) {
        for (const Filed& filed : *it) {
            const auto active =
                std::count_if(filed.mappings.cbegin(), filed.mappings.cend(), importMappingActive);
            if (active > 1) {
                return conflictIntegrity(filed.operation->id(),
                                         u"multiple_active_import_bindings"_s);
            }
        }
        QList<const Filed*> heads;
        for (const Filed& candidate : *it) {
            const bool observed =
                std::any_of(it->cbegin(), it->cend(), [&](const Filed& other) {
                    return &other != &candidate && other.operation->observes(*candidate.operation);
                });
            if (!observed) {
                heads.append(&candidate);
            }
        }
        if (heads.isEmpty()) {
            return std::unexpected(
                ConflictFailure(sync::SyncFailure{u"import_mapping_causal_cycle"_s}));
        }
        const Filed* newest = *std::max_element(
            heads.cbegin(), heads.cend(), [](const Filed* a, const Filed* b) {
                return sync::compareEditStamp(*a->operation, *b->operation) < 0;
            });
        QString winner;
        for (const SharedImportValueV1& mapping : newest->mappings) {
            if (importMappingActive(mapping)) {
                winner = mapping.id();
            }
        }
        winners.insert(it.key(), winner);
    }

    CanonicalList output;
    output.reserve(changes.size());
    for (const CanonicalValue& change : changes) {
        if (!importMappingChange(change)) {
            output.append(change);
            continue;
        }
        auto slotted = importMappingSlotted(change);
        if (!slotted) {
            return std::unexpected(slotted.error());
        }
        const SharedImportValueV1& mapping = slotted->mapping;
        if (mapping.text(u"status") == u"archived"_s ||
            winners.value(slotted->slot) == mapping.id()) {
            output.append(change);
            continue;
        }
        CanonicalMap content = mapping.content();
        content.insert(u"status"_s, u"archived"_s);
        content.insert(u"archived_at"_s, mapping.required(u"updated_at"));
        auto archived = SharedImportValueV1::decode(importMappingEntity, content);
        if (!archived) {
            return std::unexpected(ConflictFailure(archived.error()));
        }
        auto frozen = sync::freezeCanonical(archived->change());
        if (!frozen) {
            return std::unexpected(ConflictFailure(frozen.error()));
        }
        output.append(std::move(*frozen));
    }
    return output;
}

}  // namespace corvel::workflows
