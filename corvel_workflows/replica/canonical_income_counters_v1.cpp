#include "corvel_workflows/replica/canonical_income_counters_v1.h"

#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/replica/shared_income_value_v1.h"

#include <QMap>

#include <algorithm>
#include <optional>

namespace corvel::workflows {

namespace {

using namespace Qt::StringLiterals;
using data::SharedIncomeValueV1;
using Kind = SharedIncomeValueV1::Kind;

std::unexpected<sync::SyncFailure> incomeCounterFailure(const char* code) {
    return std::unexpected(sync::SyncFailure{QString::fromLatin1(code)});
}

bool incomeCounterCounted(const SharedIncomeValueV1& value) {
    return value.kind() == Kind::stay || value.kind() == Kind::incomeTransaction ||
           value.kind() == Kind::stayExtension || value.kind() == Kind::incomeExtension;
}

bool incomeCounterExtension(const SharedIncomeValueV1& value) {
    return value.kind() == Kind::stayExtension || value.kind() == Kind::incomeExtension;
}

QList<SharedIncomeValueV1> incomeCounterValues(const data::SharedIncomeFamilyV1& family) {
    QList<SharedIncomeValueV1> values;
    for (const SharedIncomeValueV1& value : family.values()) {
        if (incomeCounterCounted(value)) {
            values.append(value);
        }
    }
    return values;
}

std::optional<qint64> incomeCounterRevision(const SharedIncomeValueV1& value) {
    const auto text = value.text(u"authority_revision");
    bool ok = false;
    const qint64 revision = text ? text->toLongLong(&ok) : 0;
    return ok && revision >= 0 ? std::optional(revision) : std::nullopt;
}

std::expected<SharedIncomeValueV1, sync::SyncFailure> incomeCounterNumber(
    const SharedIncomeValueV1& value, qint64 revision) {
    sync::CanonicalMap content = value.content();
    content.insert(u"authority_revision"_s, QString::number(revision));
    return SharedIncomeValueV1::decode(value.entity(), content);
}

// The row as the journaled revision would have it: extensions renumbered, the rest as they are.
std::expected<SharedIncomeValueV1, sync::SyncFailure> incomeCounterAt(
    const SharedIncomeValueV1& row, const SharedIncomeValueV1& journaled) {
    if (!incomeCounterExtension(row)) {
        return row;
    }
    const auto revision = incomeCounterRevision(journaled);
    if (!revision) {
        return incomeCounterFailure("income_native_content_not_journaled");
    }
    return incomeCounterNumber(row, *revision);
}

QMap<QString, SharedIncomeValueV1> incomeCounterIndex(const QList<SharedIncomeValueV1>& values) {
    QMap<QString, SharedIncomeValueV1> index;
    for (const SharedIncomeValueV1& value : values) {
        index.insert(value.entityKey(), value);
    }
    return index;
}

// The entity key of an extension's stay or transaction.
QString incomeCounterParent(const SharedIncomeValueV1& extension) {
    if (extension.kind() == Kind::stayExtension) {
        return u"stays:"_s + extension.text(u"stay_id").value_or(QString());
    }
    return u"income_transactions:"_s + extension.text(u"income_transaction_id").value_or(QString());
}

std::optional<QString> incomeCounterDigestOf(const QMap<QString, SharedIncomeValueV1>& index,
                                             const QString& key) {
    const auto found = index.constFind(key);
    return found == index.cend() ? std::nullopt : std::optional(found->digest());
}

}  // namespace

std::expected<QList<SharedIncomeValueV1>, sync::SyncFailure> CanonicalIncomeCountersV1::normalize(
    const data::SharedIncomeFamilyV1& family, const QList<SharedIncomeValueV1>& resolved) const {
    const QMap<QString, SharedIncomeValueV1> journaled = incomeCounterIndex(resolved);
    const QList<SharedIncomeValueV1> rows = incomeCounterValues(family);
    if (journaled.size() != resolved.size() || rows.size() != resolved.size()) {
        return incomeCounterFailure("income_native_content_not_journaled");
    }
    for (const SharedIncomeValueV1& row : rows) {
        const auto found = journaled.constFind(row.entityKey());
        if (found == journaled.cend()) {
            return incomeCounterFailure("income_native_content_not_journaled");
        }
        const auto renumbered = incomeCounterAt(row, *found);
        if (!renumbered) {
            return std::unexpected(renumbered.error());
        }
        if (renumbered->digest() != found->digest()) {
            return incomeCounterFailure("income_native_content_not_journaled");
        }
    }
    return resolved;
}

std::expected<sync::CanonicalList, sync::SyncFailure> CanonicalIncomeCountersV1::changesAfter(
    const data::SharedIncomeFamilyV1& before, const data::SharedIncomeFamilyV1& after,
    const QList<SharedIncomeValueV1>& resolved) const {
    const auto normalized = normalize(before, resolved);
    if (!normalized) {
        return std::unexpected(normalized.error());
    }
    const QMap<QString, SharedIncomeValueV1> journaled = incomeCounterIndex(*normalized);
    const QMap<QString, SharedIncomeValueV1> old = incomeCounterIndex(incomeCounterValues(before));
    const QList<SharedIncomeValueV1> rows = incomeCounterValues(after);
    const QMap<QString, SharedIncomeValueV1> fresh = incomeCounterIndex(rows);
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (!fresh.contains(it.key())) {
            return incomeCounterFailure("income_counter_history_missing");
        }
    }
    sync::CanonicalList emitted;
    for (const SharedIncomeValueV1& row : rows) {
        const auto previous = old.constFind(row.entityKey());
        const auto journal = journaled.constFind(row.entityKey());
        SharedIncomeValueV1 value = row;
        if (previous != old.cend() && incomeCounterExtension(row)) {
            const auto rowRevision = incomeCounterRevision(row);
            const auto previousRevision = incomeCounterRevision(*previous);
            if (!rowRevision || !previousRevision || *rowRevision < *previousRevision ||
                (*rowRevision == *previousRevision && row.digest() != previous->digest())) {
                return incomeCounterFailure("income_counter_invalid_native_transition");
            }
            const auto journalRevision =
                journal == journaled.cend() ? std::nullopt : incomeCounterRevision(*journal);
            if (!journalRevision) {
                return incomeCounterFailure("income_native_content_not_journaled");
            }
            const qint64 revision =
                std::max(*journalRevision + (*rowRevision - *previousRevision), *rowRevision);
            auto renumbered = incomeCounterNumber(row, revision);
            if (!renumbered) {
                return std::unexpected(renumbered.error());
            }
            value = std::move(*renumbered);
        }
        if (journal == journaled.cend() || value.digest() != journal->digest()) {
            emitted.append(value.change());
        }
    }
    return emitted;
}

std::expected<QList<SharedIncomeValueV1>, sync::SyncFailure> CanonicalIncomeCountersV1::project(
    const data::SharedIncomeFamilyV1& native, const data::SharedIncomeFamilyV1& logical) const {
    if (native.portfolioId() != logical.portfolioId()) {
        return incomeCounterFailure("income_counter_wrong_portfolio");
    }
    const QMap<QString, SharedIncomeValueV1> rows = incomeCounterIndex(incomeCounterValues(native));
    const QList<SharedIncomeValueV1> targetList = incomeCounterValues(logical);
    const QMap<QString, SharedIncomeValueV1> targets = incomeCounterIndex(targetList);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (!targets.contains(it.key())) {
            return incomeCounterFailure("income_counter_history_missing");
        }
    }
    QList<SharedIncomeValueV1> projected;
    for (const SharedIncomeValueV1& target : targetList) {
        const auto row = rows.constFind(target.entityKey());
        if (row != rows.cend() && row->identityDigest() != target.identityDigest()) {
            return incomeCounterFailure("income_counter_identity_changed");
        }
        if (row == rows.cend() || !incomeCounterExtension(target)) {
            projected.append(target);
            continue;
        }
        const QString parent = incomeCounterParent(target);
        const bool parentChanged =
            incomeCounterDigestOf(rows, parent) != incomeCounterDigestOf(targets, parent);
        const auto rowRevision = incomeCounterRevision(*row);
        const auto targetRevision = incomeCounterRevision(target);
        if (!rowRevision || !targetRevision) {
            return incomeCounterFailure("income_counter_unknown_extension");
        }
        const auto kept = incomeCounterNumber(target, *rowRevision);
        if (!kept) {
            return std::unexpected(kept.error());
        }
        const bool raised = parentChanged || kept->digest() != row->digest();
        const qint64 revision = std::max(*rowRevision + (raised ? 1 : 0), *targetRevision);
        auto result = incomeCounterNumber(target, revision);
        if (!result) {
            return std::unexpected(result.error());
        }
        projected.append(std::move(*result));
    }
    return projected;
}

}  // namespace corvel::workflows
