#include "corvel_data/replica/shared_mortgages_v1.h"

#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::SyncFailure;

using MgRoot = SharedMortgageRootV1;
using MgRevision = SharedMortgageRevisionV1;
using MgObligation = SharedMortgageObligationV1;
using MgConfirmation = SharedMortgageConfirmationV1;

std::unexpected<SyncFailure> mortgagesFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

QString mortgagesRevisionKey(const DomainId& record, std::int64_t revision) {
    return record.text() + u'#' + QString::number(revision);
}

// The indexes of one family, pointing into its sorted value list.
struct MortgagesIndex {
    QHash<QString, const MgRoot*> roots;
    QHash<QString, const MgObligation*> obligations;
    QHash<QString, const MgRevision*> revisions;
    QHash<QString, const MgConfirmation*> confirmations;
    QList<const MgConfirmation*> confirmationOrder;

    const MgRevision* revision(const DomainId& record, std::int64_t number) const {
        return revisions.value(mortgagesRevisionKey(record, number), nullptr);
    }
};

MortgagesIndex mortgagesIndex(const QList<SharedMortgageValueV1>& values) {
    MortgagesIndex index;
    for (const SharedMortgageValueV1& value : values) {
        if (const auto* root = value.as<MgRoot>()) {
            index.roots.insert(root->record().id.text(), root);
        } else if (const auto* obligation = value.as<MgObligation>()) {
            index.obligations.insert(obligation->record().id.text(), obligation);
        } else if (const auto* revision = value.as<MgRevision>()) {
            index.revisions.insert(
                mortgagesRevisionKey(revision->record().id, revision->record().revision), revision);
        } else if (const auto* confirmation = value.as<MgConfirmation>()) {
            index.confirmations.insert(confirmation->fields().id.text(), confirmation);
            index.confirmationOrder.append(confirmation);
        }
    }
    return index;
}

std::expected<void, SyncFailure> mortgagesRevisionParents(
    const QList<SharedMortgageValueV1>& values, const MortgagesIndex& index) {
    for (const SharedMortgageValueV1& value : values) {
        const auto* revision = value.as<MgRevision>();
        if (revision == nullptr) {
            continue;
        }
        const auto& record = revision->record();
        const MgRoot* root = index.roots.value(record.id.text(), nullptr);
        if (root == nullptr || root->record().createdAt != record.createdAt ||
            root->record().input.kind() != record.input.kind() ||
            root->record().revision < record.revision) {
            return mortgagesFailure("mortgage_revision_parent_mismatch");
        }
    }
    return {};
}

std::expected<void, SyncFailure> mortgagesChains(const QList<SharedMortgageValueV1>& values,
                                                 const MortgagesIndex& index) {
    for (const SharedMortgageValueV1& value : values) {
        const auto* root = value.as<MgRoot>();
        if (root == nullptr) {
            continue;
        }
        const auto& record = root->record();
        QList<const MgRevision*> chain;
        for (int number = 1; number <= record.revision; ++number) {
            const MgRevision* revision = index.revision(record.id, number);
            if (revision == nullptr ||
                (!chain.isEmpty() &&
                 chain.last()->record().state == domain::MortgageRecordState::deleted)) {
                return mortgagesFailure("mortgage_revision_history_incomplete");
            }
            chain.append(revision);
        }
        for (qsizetype i = 1; i < chain.size(); ++i) {
            const auto& earlier = chain[i - 1]->record().input.fields();
            const auto& later = chain[i]->record().input.fields();
            if (earlier.annualEntryOrigin != later.annualEntryOrigin &&
                (later.kind != domain::MortgageRecordKind::annualDocument ||
                 !later.sourceAttachmentId)) {
                return mortgagesFailure("mortgage_annual_origin_changed");
            }
        }
        if (mortgageRootFacts(*root) !=
            mortgageRootFacts(mortgageRootFromRevision(*chain.last()))) {
            return mortgagesFailure("mortgage_current_revision_mismatch");
        }
    }
    return {};
}

std::expected<void, SyncFailure> mortgagesReceipts(const QList<SharedMortgageValueV1>& values,
                                                   const MortgagesIndex& index) {
    QHash<QString, QString> obligationReceipts;
    for (const SharedMortgageValueV1& value : values) {
        const auto* operation = value.as<SharedMortgageOperationV1>();
        if (operation == nullptr) {
            continue;
        }
        const MortgageReceiptResultV1& receipt = operation->fields().receipt;
        if (const auto* held = std::get_if<MortgageObligationReceiptV1>(&receipt)) {
            const auto& received = held->obligation;
            const MgObligation* current =
                index.obligations.value(received.record().id.text(), nullptr);
            if (current == nullptr || current->record().version < received.record().version) {
                return mortgagesFailure("mortgage_obligation_receipt_missing_parent");
            }
            if (auto identity = mortgageObligationIdentity(received, *current); !identity) {
                return std::unexpected(identity.error());
            }
            const QString digest = SharedMortgageValueV1(received).digest();
            if (current->record().version == received.record().version &&
                SharedMortgageValueV1(*current).digest() != digest) {
                return mortgagesFailure("mortgage_obligation_receipt_mismatch");
            }
            const QString slot =
                mortgagesRevisionKey(received.record().id, received.record().version);
            if (obligationReceipts.contains(slot) && obligationReceipts.value(slot) != digest) {
                return mortgagesFailure("mortgage_obligation_revision_collision");
            }
            obligationReceipts.insert(slot, digest);
        } else if (const auto* saved = std::get_if<MortgageRecordReceiptV1>(&receipt)) {
            if (index.revision(saved->recordId, saved->revision) == nullptr) {
                return mortgagesFailure("mortgage_receipt_revision_missing");
            }
        } else if (const auto* confirmed = std::get_if<MortgageConfirmationReceiptV1>(&receipt)) {
            for (const DomainId& id : confirmed->ids) {
                if (!index.confirmations.contains(id.text())) {
                    return mortgagesFailure("mortgage_receipt_confirmation_missing");
                }
            }
        }
    }
    return {};
}

std::expected<void, SyncFailure> mortgagesPreferences(const QList<SharedMortgageValueV1>& values,
                                                      const MortgagesIndex& index) {
    for (const SharedMortgageValueV1& value : values) {
        const auto* preference = value.as<SharedMortgagePreferenceV1>();
        if (preference == nullptr) {
            continue;
        }
        const auto& f = preference->fields();
        const MgRevision* source = index.revision(f.sourceRecordId, f.sourceRevision);
        if (source == nullptr ||
            source->record().input.kind() != domain::MortgageRecordKind::monthlyStatement ||
            source->record().input.fields().propertyId != std::optional(f.propertyId) ||
            source->record().input.fields().includePrincipalInEstimates !=
                f.includePrincipalInEstimates ||
            source->record().updatedAt != f.updatedAt) {
            return mortgagesFailure("mortgage_preference_source_mismatch");
        }
    }
    return {};
}

QByteArray mortgagesAmountText(const domain::MortgageCategoryAmount& amount) {
    return base::writeCompactJson(amount.toJson());
}

std::expected<void, SyncFailure> mortgagesConfirmations(const MortgagesIndex& index) {
    for (const MgConfirmation* confirmation : index.confirmationOrder) {
        const auto& f = confirmation->fields();
        const MgRevision* source = index.revision(f.recordId, f.sourceRevision);
        if (source == nullptr ||
            source->record().input.kind() != domain::MortgageRecordKind::annualDocument) {
            return mortgagesFailure("mortgage_confirmation_source_mismatch");
        }
        const auto& categories = source->record().input.fields().categories;
        const auto matching = std::count_if(categories.cbegin(), categories.cend(),
                                            [&f](const domain::MortgageCategoryAmount& amount) {
                                                return amount.key() == f.categoryKey;
                                            });
        const auto found = std::find_if(categories.cbegin(), categories.cend(),
                                        [&f](const domain::MortgageCategoryAmount& amount) {
                                            return amount.key() == f.categoryKey;
                                        });
        if (matching != 1 || mortgagesAmountText(*found) != mortgagesAmountText(f.amount)) {
            return mortgagesFailure("mortgage_confirmation_source_mismatch");
        }
        const auto& input = source->record().input.fields();
        for (const DomainId& id : f.supersedes) {
            const MgConfirmation* earlier = index.confirmations.value(id.text(), nullptr);
            const MgRevision* earlierSource =
                earlier == nullptr
                    ? nullptr
                    : index.revision(earlier->fields().recordId, earlier->fields().sourceRevision);
            if (earlierSource == nullptr) {
                return mortgagesFailure("mortgage_supersession_parent_mismatch");
            }
            const auto& other = earlierSource->record().input.fields();
            const auto& a = earlier->fields().amount;
            if (other.propertyId != input.propertyId ||
                other.buildingGroupId != input.buildingGroupId ||
                other.currencyCode != input.currencyCode || a.category() != f.amount.category() ||
                a.obligationId() != f.amount.obligationId() ||
                a.coverageStart() != f.amount.coverageStart() ||
                a.coverageEnd() != f.amount.coverageEnd()) {
                return mortgagesFailure("mortgage_supersession_parent_mismatch");
            }
        }
    }
    return {};
}

std::expected<void, SyncFailure> mortgagesAcyclic(const MortgagesIndex& index) {
    QSet<QString> finished;
    QSet<QString> onPath;
    bool cycle = false;
    std::function<void(const MgConfirmation*)> walk = [&](const MgConfirmation* confirmation) {
        const QString id = confirmation->fields().id.text();
        if (cycle || finished.contains(id)) {
            return;
        }
        if (onPath.contains(id)) {
            cycle = true;
            return;
        }
        onPath.insert(id);
        for (const DomainId& superseded : confirmation->fields().supersedes) {
            if (const MgConfirmation* next =
                    index.confirmations.value(superseded.text(), nullptr)) {
                walk(next);
            }
        }
        onPath.remove(id);
        finished.insert(id);
    };
    for (const MgConfirmation* confirmation : index.confirmationOrder) {
        walk(confirmation);
    }
    if (cycle) {
        return mortgagesFailure("mortgage_supersession_cycle");
    }
    return {};
}

}  // namespace

std::expected<SharedMortgagesV1, SyncFailure> SharedMortgagesV1::make(
    DomainId portfolioId, QList<SharedMortgageValueV1> values) {
    std::sort(values.begin(), values.end(),
              [](const SharedMortgageValueV1& a, const SharedMortgageValueV1& b) {
                  return a.entityKey() < b.entityKey();
              });
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].portfolioId() != portfolioId ||
            (i > 0 && values[i - 1].entityKey() == values[i].entityKey())) {
            return mortgagesFailure("invalid_mortgage_identity");
        }
    }
    const MortgagesIndex index = mortgagesIndex(values);
    for (const auto& check :
         {mortgagesRevisionParents, mortgagesChains, mortgagesReceipts, mortgagesPreferences}) {
        if (auto passed = check(values, index); !passed) {
            return std::unexpected(passed.error());
        }
    }
    if (auto passed = mortgagesConfirmations(index); !passed) {
        return std::unexpected(passed.error());
    }
    if (auto passed = mortgagesAcyclic(index); !passed) {
        return std::unexpected(passed.error());
    }
    return SharedMortgagesV1(std::move(portfolioId), std::move(values));
}

}  // namespace corvel::data

namespace corvel::data {

namespace {

QHash<QString, const SharedMortgageValueV1*> mortgagesByKey(
    const QList<SharedMortgageValueV1>& values) {
    QHash<QString, const SharedMortgageValueV1*> byKey;
    for (const SharedMortgageValueV1& value : values) {
        byKey.insert(value.entityKey(), &value);
    }
    return byKey;
}

std::expected<void, SyncFailure> mortgagesTransition(const SharedMortgageValueV1& previous,
                                                     const SharedMortgageValueV1& current) {
    if (const auto* before = previous.as<MgObligation>()) {
        const auto* after = current.as<MgObligation>();
        if (auto identity = mortgageObligationIdentity(*before, *after); !identity) {
            return identity;
        }
        if (after->record().version <= before->record().version) {
            return mortgagesFailure("mortgage_obligation_requires_rebase");
        }
        return {};
    }
    if (const auto* before = previous.as<MgRoot>()) {
        const auto& a = before->record();
        const auto& b = current.as<MgRoot>()->record();
        if (a.id != b.id || a.portfolioId != b.portfolioId || a.input.kind() != b.input.kind() ||
            a.createdAt != b.createdAt || b.revision <= a.revision ||
            a.state == domain::MortgageRecordState::deleted) {
            return mortgagesFailure("mortgage_revision_requires_rebase");
        }
        return {};
    }
    if (const auto* before = previous.as<SharedMortgagePreferenceV1>()) {
        const auto& a = before->fields();
        const auto& b = current.as<SharedMortgagePreferenceV1>()->fields();
        if (a.propertyId != b.propertyId || a.portfolioId != b.portfolioId) {
            return mortgagesFailure("mortgage_preference_identity_changed");
        }
        return {};
    }
    return mortgagesFailure("mortgage_history_immutable");
}

}  // namespace

std::expected<void, SyncFailure> SharedMortgagesV1::verifyValueTransitions(
    const QList<SharedMortgageValueV1>& previous, const QList<SharedMortgageValueV1>& current,
    const QSet<QString>& removed) {
    const auto byKey = mortgagesByKey(current);
    for (const SharedMortgageValueV1& before : previous) {
        const SharedMortgageValueV1* after = byKey.value(before.entityKey(), nullptr);
        if (after == nullptr) {
            if (before.as<SharedMortgagePreferenceV1>() != nullptr &&
                removed.contains(before.entityKey())) {
                continue;
            }
            return mortgagesFailure("mortgage_history_omitted");
        }
        if (after->digest() == before.digest()) {
            continue;
        }
        if (auto allowed = mortgagesTransition(before, *after); !allowed) {
            return allowed;
        }
    }
    return {};
}

std::expected<QList<sync::CanonicalMap>, SyncFailure> SharedMortgagesV1::changesSince(
    const SharedMortgagesV1& previous, const QList<MortgagePreferenceRemovalV1>& removals) const {
    if (previous.portfolioId_ != portfolioId_) {
        return mortgagesFailure("wrong_mortgage_portfolio");
    }
    const auto before = mortgagesByKey(previous.values_);
    const auto after = mortgagesByKey(values_);
    QSet<QString> removed;
    for (const MortgagePreferenceRemovalV1& removal : removals) {
        const QString key = removal.entityKey();
        const SharedMortgageValueV1* earlier = before.value(key, nullptr);
        if (removed.contains(key) || removal.preference().portfolioId() != portfolioId_ ||
            after.contains(key) || earlier == nullptr ||
            earlier->digest() != SharedMortgageValueV1(removal.preference()).digest()) {
            return mortgagesFailure("stale_mortgage_preference_removal");
        }
        removed.insert(key);
    }
    if (auto allowed = verifyValueTransitions(previous.values_, values_, removed); !allowed) {
        return std::unexpected(allowed.error());
    }
    QList<sync::CanonicalMap> changes;
    for (const SharedMortgageValueV1& value : values_) {
        const SharedMortgageValueV1* earlier = before.value(value.entityKey(), nullptr);
        if (earlier == nullptr || earlier->digest() != value.digest()) {
            changes.append(value.change());
        }
    }
    for (const MortgagePreferenceRemovalV1& removal : removals) {
        changes.append(removal.change());
    }
    return changes;
}

QList<MortgagePreferenceRemovalV1> SharedMortgagesV1::preferenceRemovalsSince(
    const SharedMortgagesV1& previous) const {
    const auto held = mortgagesByKey(values_);
    QList<MortgagePreferenceRemovalV1> removals;
    for (const SharedMortgageValueV1& value : previous.values_) {
        const auto* preference = value.as<SharedMortgagePreferenceV1>();
        if (preference != nullptr && !held.contains(value.entityKey())) {
            removals.append(MortgagePreferenceRemovalV1(*preference));
        }
    }
    return removals;
}

QString SharedMortgagesV1::digest() const {
    sync::CanonicalList changes;
    for (const SharedMortgageValueV1& value : values_) {
        changes.append(value.change());
    }
    auto digest = sync::contentDigest(u"mortgage_family", changes);
    if (!digest) {
        throw SyncFailure{QStringLiteral("invalid_mortgage_value")};
    }
    return std::move(*digest);
}

}  // namespace corvel::data
