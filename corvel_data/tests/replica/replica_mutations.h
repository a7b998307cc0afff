#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>

#include <random>

namespace corvel::data::testing {

// Deterministic mutations of replica maps for decoder robustness checks: a member removed, a
// member replaced by a mutation of itself or by a value of the pool, or a member added.
class ReplicaMutator {
public:
    explicit ReplicaMutator(QList<sync::CanonicalValue> extraPool, unsigned seed = 36)
        : random_(seed) {
        pool_ = {sync::CanonicalValue(),
                 sync::CanonicalValue(true),
                 "",
                 "1",
                 "01",
                 "set",
                 "delete",
                 "record",
                 sync::CanonicalList{},
                 sync::CanonicalList{QString(64, u'a')},
                 sync::CanonicalMap{},
                 sync::CanonicalValue(std::int64_t{1}),
                 "2024-01-02T03:04:05.000Z",
                 "2024-01-02T03:04:05Z",
                 QStringLiteral("\U0001F600")};
        pool_.append(extraPool);
    }

    qsizetype pick(qsizetype size) {
        return static_cast<qsizetype>(random_() % static_cast<unsigned>(size));
    }

    sync::CanonicalValue mutate(const sync::CanonicalValue& value, int depth = 0) {
        const sync::CanonicalMap* map = value.toObject();
        if (map == nullptr || map->isEmpty() || depth > 2 || random_() % 4 == 0) {
            return pool_.at(pick(pool_.size()));
        }
        sync::CanonicalMap changed = *map;
        const auto& member = map->members().at(pick(map->size()));
        switch (random_() % 3) {
            case 0:
                changed.remove(member.first);
                break;
            case 1:
                changed.insert(member.first, mutate(member.second, depth + 1));
                break;
            default:
                changed.insert(QStringLiteral("extra"), pool_.at(pick(pool_.size())));
        }
        return changed;
    }

    // The list with one element mutated.
    sync::CanonicalList mutateOne(sync::CanonicalList list) {
        const qsizetype index = pick(list.size());
        list[index] = mutate(list.at(index));
        return list;
    }

private:
    std::mt19937 random_;
    QList<sync::CanonicalValue> pool_;
};

}  // namespace corvel::data::testing
