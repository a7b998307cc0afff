#pragma once

// A small history domain for the resolver's tests: each row ("rows" entity, key {"id"}) is a map
// of units to the change values last set; a "ref" unit {"to": row id} makes the row depend on
// that row existing.

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"
#include "corvel_workflows/conflicts/conflict_resolver.h"

#include <QMap>
#include <QString>

#include <memory>

namespace corvel::workflows::conflict_testing {

using namespace Qt::StringLiterals;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;

inline QString textOf(const CanonicalValue& value) {
    return value.isString() ? *value.toString() : QString();
}

inline CanonicalList listOf(const CanonicalValue& value) {
    return value.isArray() ? *value.toArray() : CanonicalList();
}

struct TestRow {
    QMap<QString, CanonicalValue> units;
};

inline QString rowEntity(const QString& id) {
    return u"rows:"_s + id;
}

class RowDomain : public ConflictDomain<TestRow> {
public:
    // Misbehaviours the integrity tests ask for.
    bool keepValueOnDelete = false;

    DomainResult<QString> entity(const Change& change) override {
        const CanonicalValue key = change.value(u"key"_s);
        if (!key.isObject()) {
            return invalidAggregate();
        }
        const CanonicalValue id = key.toObject()->value(u"id"_s);
        if (!id.isString()) {
            return invalidAggregate();
        }
        return rowEntity(*id.toString());
    }

    DomainResult<Value> apply(const Value& base, const QList<Change>& changes) override {
        auto row = base ? std::make_shared<TestRow>(*base) : std::make_shared<TestRow>();
        bool deleted = false;
        for (const Change& change : changes) {
            const CanonicalValue value = change.value(u"value"_s);
            if (value.isNull()) {
                deleted = true;
                continue;
            }
            if (value.toObject()->contains(u"refuse"_s)) {
                return invalidAggregate();
            }
            row->units.insert(textOf(change.value(u"unit"_s)), value);
        }
        if (deleted && !keepValueOnDelete) {
            return nullptr;
        }
        return Value(std::move(row));
    }

    DomainResult<bool> isDeletion(const QList<Change>& changes) override {
        return std::any_of(changes.cbegin(), changes.cend(), [](const Change& change) {
            return change.value(u"action"_s) == CanonicalValue(u"delete"_s);
        });
    }

    DomainCheck validate(const Value& value, const State& state) override {
        if (value == nullptr) {
            return {};
        }
        const QString target = referenceOf(*value);
        if (!target.isEmpty() && state.value(target) == nullptr) {
            return invalidAggregate();
        }
        return {};
    }

    DomainResult<Value> merge(const Value& base, const QMap<QString, Change>& winners) override {
        auto row = base ? std::make_shared<TestRow>(*base) : std::make_shared<TestRow>();
        for (const Change& change : winners) {
            const CanonicalValue value = change.value(u"value"_s);
            if (value.isNull()) {
                return invalidAggregate();
            }
            row->units.insert(textOf(change.value(u"unit"_s)), value);
        }
        return Value(std::move(row));
    }

    DomainResult<QList<QString>> dependencies(const TestRow& value) override {
        const QString target = referenceOf(value);
        return target.isEmpty() ? QList<QString>{} : QList<QString>{target};
    }

    QString calculationVersion() override { return u"row_test_v1"_s; }

    DomainResult<CanonicalMap> encode(const TestRow& value) override {
        CanonicalMap units;
        for (auto it = value.units.cbegin(); it != value.units.cend(); ++it) {
            units.insert(it.key(), it.value());
        }
        return CanonicalMap{{u"units"_s, units}};
    }

private:
    static QString referenceOf(const TestRow& row) {
        const CanonicalValue ref = row.units.value(u"ref"_s);
        if (!ref.isObject()) {
            return {};
        }
        return rowEntity(textOf(ref.toObject()->value(u"to"_s)));
    }
};

// Competes on the changes it is given, or on each of them twice when asked to misbehave.
class SemanticRowDomain : public RowDomain, public SemanticConflictDomain<TestRow> {
public:
    bool repeatUnits = false;

    DomainResult<QList<CanonicalMap>> changedUnits(const std::shared_ptr<const TestRow>&,
                                                   const std::shared_ptr<const TestRow>&,
                                                   const QList<CanonicalMap>& changes) override {
        return repeatUnits ? changes + changes : changes;
    }
};

// Leaves isDeletion at the contract's default (never a deletion).
class DefaultDeletionRowDomain : public RowDomain {
public:
    DomainResult<bool> isDeletion(const QList<CanonicalMap>& changes) override {
        return ConflictDomain<TestRow>::isDeletion(changes);
    }
};

// Keeps the merged state as it is, or drops one entity when asked to misbehave.
class SelectingRowDomain : public RowDomain, public OriginalSelectionDomain<TestRow> {
public:
    bool dropEntity = false;

    DomainResult<ConflictState<TestRow>> selectOriginals(const ConflictState<TestRow>& merged,
                                                         const QList<ProtocolOperation>&) override {
        if (!dropEntity) {
            return merged;
        }
        QMap<QString, std::shared_ptr<const TestRow>> kept;
        merged.forEach([&](const QString& entity, const auto& value) {
            if (entity != merged.keys().front()) {
                kept.insert(entity, value);
            }
        });
        return ConflictState<TestRow>::fromValues(kept);
    }
    QString selectionPolicyVersion() override { return u"row_selection_v1"_s; }
};

// Repairs a broken reference by taking the revision's rows whole.
class RepairingRowDomain : public RowDomain, public DependencyConflictDomain<TestRow> {
public:
    bool refuseRepair = false;

    DomainResult<std::shared_ptr<const TestRow>> combineDependencyRevision(
        const std::shared_ptr<const TestRow>&,
        const std::shared_ptr<const TestRow>& revision) override {
        if (refuseRepair) {
            return invalidAggregate();
        }
        return revision;
    }
    QString dependencyPolicyVersion() override { return u"row_reference_v1"_s; }
};

inline ConflictIncludes rowsOnly() {
    return [](const CanonicalMap& change) { return change.value(u"entity"_s) == u"rows"_s; };
}

template <typename Domain = RowDomain>
ConflictResolver<TestRow> rowResolver(std::shared_ptr<Domain> domain = std::make_shared<Domain>(),
                                      bool captureOriginals = false) {
    return ConflictResolver<TestRow>(std::move(domain), rowsOnly(), captureOriginals);
}

inline CanonicalMap setRow(const QString& id, const QString& unit, const CanonicalValue& value) {
    return sync::testing::changeWithValue(u"rows"_s, id, unit, u"set"_s,
                                          CanonicalMap{{u"v"_s, value}});
}

inline CanonicalMap deleteRow(const QString& id, const QString& unit = u"name"_s) {
    return sync::testing::changeWithValue(u"rows"_s, id, unit, u"delete"_s, CanonicalValue());
}

// One plain operation; `seen` is its context (origin -> count).
inline ProtocolOperation operation(const QString& origin, std::uint64_t seq,
                                   std::initializer_list<std::pair<QString, std::uint64_t>> seen,
                                   std::uint64_t millis, CanonicalList changes) {
    sync::testing::OperationRecipe recipe;
    recipe.origin = origin;
    recipe.seq = seq;
    recipe.prev = seq == 1 ? CanonicalValue() : CanonicalValue(sync::testing::hex('1'));
    recipe.context = sync::testing::points(seen);
    recipe.clock = sync::testing::clock(millis);
    recipe.changes = std::move(changes);
    return recipe.build();
}

inline QString failureCode(const ConflictFailure& failure) {
    return conflictFailureCode(failure);
}

}  // namespace corvel::workflows::conflict_testing
