#include "corvel_data/replica/shared_reimbursements_v1.h"

#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

using sync::CanonicalList;
using sync::SyncFailure;

std::unexpected<SyncFailure> reimbursementsFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// The later list starts with every element of the earlier one.
bool reimbursementsPrefix(const base::JsonValue& earlier, const base::JsonValue& later) {
    const base::JsonArray* before = earlier.toArray();
    const base::JsonArray* after = later.toArray();
    const base::JsonArray empty;
    before = before != nullptr ? before : &empty;
    after = after != nullptr ? after : &empty;
    if (after->size() < before->size()) {
        return false;
    }
    for (qsizetype index = 0; index < before->size(); ++index) {
        if (!sameReimbursementJson(before->at(index), after->at(index))) {
            return false;
        }
    }
    return true;
}

}  // namespace

SharedReimbursementsV1::SharedReimbursementsV1(domain::DomainId portfolioId,
                                               QList<SharedReimbursementValueV1> values)
    : portfolioId_(std::move(portfolioId)), values_(std::move(values)) {}

std::expected<SharedReimbursementsV1, SyncFailure> SharedReimbursementsV1::create(
    domain::DomainId portfolioId, QList<SharedReimbursementValueV1> values) {
    std::stable_sort(values.begin(), values.end(), [](const auto& left, const auto& right) {
        return left.entityKey() < right.entityKey();
    });
    for (qsizetype index = 0; index < values.size(); ++index) {
        if (values.at(index).portfolioId() != portfolioId) {
            return reimbursementsFailure("invalid_reimbursement_identity");
        }
    }
    for (qsizetype index = 1; index < values.size(); ++index) {
        if (values.at(index - 1).entityKey() == values.at(index).entityKey()) {
            return reimbursementsFailure("invalid_reimbursement_identity");
        }
    }
    QHash<QString, const SharedReimbursementClaimV1*> claims;
    QSet<QString> operations;
    QList<const SharedReimbursementClaimV1*> claimOrder;
    QHash<QString, QList<const SharedReimbursementRevisionV1*>> revisions;
    QList<const SharedReimbursementRevisionV1*> revisionOrder;
    QList<const domain::YearEndCheck*> yearEnds;
    for (const SharedReimbursementValueV1& value : values) {
        if (const auto* claim = value.claim()) {
            claims.insert(claim->claim.id().text(), claim);
            claimOrder.append(claim);
        } else if (const auto* operation = value.operation()) {
            operations.insert(operation->operationId.text());
        } else if (const auto* revision = value.revision()) {
            revisionOrder.append(revision);
            revisions[revision->claim.id().text()].append(revision);
        } else {
            yearEnds.append(&value.yearEnd()->check);
        }
    }
    QSet<QString> sources;
    for (const SharedReimbursementClaimV1* claim : claimOrder) {
        const QString source = claim->claim.key().value();
        if (sources.contains(source)) {
            return reimbursementsFailure("duplicate_reimbursement_source");
        }
        sources.insert(source);
    }
    for (const SharedReimbursementRevisionV1* revision : revisionOrder) {
        const SharedReimbursementClaimV1* owner = claims.value(revision->claim.id().text());
        if (owner == nullptr || owner->claim.key().value() != revision->claim.key().value()) {
            return reimbursementsFailure("reimbursement_history_owner_changed");
        }
        for (const domain::ReimbursementPayment& payment : revision->claim.payments()) {
            if (!operations.contains(payment.operationId().text())) {
                return reimbursementsFailure("reimbursement_operation_missing");
            }
        }
    }
    for (const SharedReimbursementClaimV1* claim : claimOrder) {
        QList<const SharedReimbursementRevisionV1*> history =
            revisions.value(claim->claim.id().text());
        std::sort(history.begin(), history.end(), [](const auto* left, const auto* right) {
            return left->claim.version() < right->claim.version();
        });
        if (history.isEmpty() || history.size() != claim->claim.version() ||
            history.last()->payload != claim->payload) {
            return reimbursementsFailure("reimbursement_history_incomplete");
        }
        base::JsonObject previous;
        for (qsizetype index = 0; index < history.size(); ++index) {
            if (history.at(index)->claim.version() != index + 1) {
                return reimbursementsFailure("reimbursement_revision_gap");
            }
            const base::JsonObject json = history.at(index)->claim.toJson();
            if (index > 0 && (!reimbursementsPrefix(previous.value(QStringLiteral("payments")),
                                                    json.value(QStringLiteral("payments"))) ||
                              !reimbursementsPrefix(previous.value(QStringLiteral("corrections")),
                                                    json.value(QStringLiteral("corrections"))))) {
                return reimbursementsFailure("reimbursement_history_changed");
            }
            previous = json;
        }
    }
    QSet<QString> yearEndOperations;
    QHash<QString, QList<const domain::YearEndCheck*>> groups;
    QStringList groupOrder;
    for (const domain::YearEndCheck* check : yearEnds) {
        const QString operation = check->operationId().text();
        if (yearEndOperations.contains(operation)) {
            return reimbursementsFailure("duplicate_year_end_operation");
        }
        yearEndOperations.insert(operation);
        const QString key = check->key().value();
        if (!groups.contains(key)) {
            groupOrder.append(key);
        }
        groups[key].append(check);
    }
    for (const QString& key : groupOrder) {
        QList<const domain::YearEndCheck*> group = groups.value(key);
        std::sort(group.begin(), group.end(), [](const auto* left, const auto* right) {
            return left->version() < right->version();
        });
        for (qsizetype index = 0; index < group.size(); ++index) {
            const domain::YearEndCheck& check = *group.at(index);
            if (check.version() != index + 1) {
                return reimbursementsFailure("year_end_revision_gap");
            }
            if (index == 0) {
                continue;
            }
            const domain::YearEndCheck& before = *group.at(index - 1);
            for (const QString& covered : before.coveredKeys()) {
                if (!check.coveredKeys().contains(covered)) {
                    return reimbursementsFailure("year_end_coverage_removed");
                }
            }
            if (!reimbursementsPrefix(before.toJson().value(QStringLiteral("transfers")),
                                      check.toJson().value(QStringLiteral("transfers")))) {
                return reimbursementsFailure("reimbursement_history_changed");
            }
        }
    }
    return SharedReimbursementsV1(std::move(portfolioId), std::move(values));
}

QString SharedReimbursementsV1::digest() const {
    return replicaListDigest("reimbursement_family", values_.size(), [this](qsizetype index) {
        return sync::CanonicalValue(values_.at(index).change());
    });
}

std::expected<CanonicalList, SyncFailure> SharedReimbursementsV1::changesSince(
    const SharedReimbursementsV1& previous) const {
    if (previous.portfolioId_ != portfolioId_) {
        return reimbursementsFailure("wrong_reimbursement_portfolio");
    }
    QHash<QString, qsizetype> current;
    for (qsizetype index = 0; index < values_.size(); ++index) {
        current.insert(values_.at(index).entityKey(), index);
    }
    QHash<QString, QString> previousDigests;
    for (const SharedReimbursementValueV1& before : previous.values_) {
        const auto found = current.constFind(before.entityKey());
        if (found == current.constEnd()) {
            return reimbursementsFailure("reimbursement_history_omitted");
        }
        const SharedReimbursementValueV1& after = values_.at(*found);
        const QString beforeDigest = before.digest();
        previousDigests.insert(before.entityKey(), beforeDigest);
        if (before.claim() != nullptr && after.claim() != nullptr) {
            const domain::ReimbursementClaim& was = before.claim()->claim;
            const domain::ReimbursementClaim& now = after.claim()->claim;
            if (was.key().value() != now.key().value() || now.version() < was.version()) {
                return reimbursementsFailure("reimbursement_root_requires_rebase");
            }
            continue;
        }
        if (beforeDigest != after.digest()) {
            return reimbursementsFailure("reimbursement_history_requires_rebase");
        }
    }
    CanonicalList changes;
    for (const SharedReimbursementValueV1& value : values_) {
        const auto found = previousDigests.constFind(value.entityKey());
        if (found == previousDigests.constEnd() || *found != value.digest()) {
            changes.append(value.change());
        }
    }
    return changes;
}

}  // namespace corvel::data
