#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/mortgages/sql_mortgage_repository.h"
#include "corvel_data/replica/canonical_mortgage_family_v1.h"
#include "corvel_data/replica/mortgage_rows_v1.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QHash>

#include <algorithm>

namespace corvel::data {

namespace {

using sync::CanonicalMap;

// The table of each value kind: the only table names the collision reads carry.
const char* mortgageWriterTable(const SharedMortgageValueV1& value) {
    return std::visit([](const auto& kind) -> const char* { return kind.entityName; },
                      value.kind());
}

// No row of another portfolio already holds the value's key.
void mortgageWriterCollision(SyncTransaction& transaction, const SharedMortgageValueV1& value,
                             const domain::DomainId& portfolioId) {
    const CanonicalMap key = value.key();
    QStringList conditions;
    QVariantList arguments;
    for (const auto& [name, part] : key.members()) {
        // Key names come from the value's kind, never from received text.
        conditions << name + QStringLiteral("=?");
        const QString* text = part.toString();
        requireSync(text != nullptr, "invalid_mortgage_value");
        if (name == u"revision" || name == u"source_revision") {
            bool parsed = false;
            arguments << QVariant(text->toLongLong(&parsed));
            requireSync(parsed, "invalid_mortgage_value");
        } else {
            arguments << QVariant(*text);
        }
    }
    const QList<SqlRow> rows =
        transaction.select(QStringLiteral("SELECT portfolio_id FROM ") +
                               QString::fromLatin1(mortgageWriterTable(value)) +
                               QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
                           arguments);
    requireSync(rows.isEmpty() || rows.front().text(u"portfolio_id") == portfolioId.text(),
                "mortgage_identity_collision");
}

QString mortgageWriterVersionKey(const domain::DomainId& id, std::int64_t version) {
    return id.text() + u'#' + QString::number(version);
}

}  // namespace

void CanonicalMortgageFamilyV1::materialize(PortfolioPersistenceGateway& gateway,
                                            SyncTransaction& transaction,
                                            const SharedMortgagesV1& family,
                                            const QList<MortgagePreferenceRemovalV1>& removals,
                                            const MortgageInputCheck& check) {
    transaction.requireDatabase(gateway.database());
    const domain::DomainId& portfolioId = family.portfolioId();
    auto stored = capture(gateway, portfolioId, check);
    if (!stored) {
        throw std::move(stored).error();
    }
    if (auto forward = family.changesSince(*stored, removals); !forward) {
        throw std::move(forward).error();
    }
    QHash<QString, const SharedMortgageValueV1*> storedValues;
    for (const SharedMortgageValueV1& value : stored->values()) {
        storedValues.insert(value.entityKey(), &value);
    }
    MortgageRowsV1::relationships(transaction, family);
    for (const SharedMortgageValueV1& value : family.values()) {
        mortgageWriterCollision(transaction, value, portfolioId);
    }

    QHash<QString, const SharedMortgageValueV1*> newerObligations;
    QList<SharedMortgageValueV1> receiptObligations;
    for (const SharedMortgageValueV1& value : family.values()) {
        const auto* operation = value.as<SharedMortgageOperationV1>();
        const auto* receipt =
            operation == nullptr
                ? nullptr
                : std::get_if<MortgageObligationReceiptV1>(&operation->fields().receipt);
        if (receipt != nullptr) {
            receiptObligations.append(SharedMortgageValueV1(receipt->obligation));
        }
    }
    for (const SharedMortgageValueV1& obligation : std::as_const(receiptObligations)) {
        const domain::MortgageObligationRecord& record =
            obligation.as<SharedMortgageObligationV1>()->record();
        newerObligations.insert(mortgageWriterVersionKey(record.id, record.version), &obligation);
    }

    QList<const SharedMortgageValueV1*> revisions;
    for (const SharedMortgageValueV1& value : family.values()) {
        if (value.as<SharedMortgageRevisionV1>() != nullptr) {
            revisions.append(&value);
        }
        const auto* obligation = value.as<SharedMortgageObligationV1>();
        if (obligation == nullptr) {
            continue;
        }
        const SharedMortgageValueV1* before = storedValues.value(value.entityKey(), nullptr);
        if (before == nullptr) {
            MortgageRowsV1::insertRoot(transaction, value);
        } else if (before->digest() != value.digest()) {
            const domain::MortgageObligationRecord& target = obligation->record();
            const int from = before->as<SharedMortgageObligationV1>()->record().version;
            // Every step is checked before the row changes.
            QList<const SharedMortgageValueV1*> steps;
            for (std::int64_t version = from + 1; version <= target.version; ++version) {
                const SharedMortgageValueV1* step =
                    newerObligations.value(mortgageWriterVersionKey(target.id, version), nullptr);
                requireSync(step != nullptr, "mortgage_obligation_receipt_requires_rebase");
                steps.append(step);
            }
            for (const SharedMortgageValueV1* step : std::as_const(steps)) {
                MortgageRowsV1::updateRoot(transaction, *step);
            }
        }
    }

    std::stable_sort(revisions.begin(), revisions.end(), [](const auto* a, const auto* b) {
        return a->template as<SharedMortgageRevisionV1>()->record().revision <
               b->template as<SharedMortgageRevisionV1>()->record().revision;
    });
    for (const SharedMortgageValueV1& value : family.values()) {
        const auto* root = value.as<SharedMortgageRootV1>();
        if (root == nullptr) {
            continue;
        }
        const SharedMortgageValueV1* before = storedValues.value(value.entityKey(), nullptr);
        if (before == nullptr) {
            MortgageRowsV1::insertRoot(transaction, value);
            continue;
        }
        if (before->digest() == value.digest()) {
            continue;
        }
        const int from = before->as<SharedMortgageRootV1>()->record().revision;
        for (const SharedMortgageValueV1* step : std::as_const(revisions)) {
            const SharedMortgageRevisionV1& revision = *step->as<SharedMortgageRevisionV1>();
            const domain::MortgageRecord& record = revision.record();
            if (record.id != root->record().id || record.revision <= from) {
                continue;
            }
            // Only the target's own revision carries the target's categories text; the steps
            // before it carry their revision's categories.
            MortgageRowsV1::updateRoot(
                transaction, SharedMortgageValueV1(mortgageRootFromRevision(
                                 revision, record.revision == root->record().revision
                                               ? std::optional<QString>(root->categoriesJson())
                                               : std::nullopt)));
        }
    }
    for (const SharedMortgageValueV1* value : std::as_const(revisions)) {
        if (!storedValues.contains(value->entityKey())) {
            MortgageRowsV1::insertHistory(transaction, *value);
        }
    }
    for (const SharedMortgageValueV1& value : family.values()) {
        if (value.as<SharedMortgageConfirmationV1>() != nullptr &&
            !storedValues.contains(value.entityKey())) {
            MortgageRowsV1::insertHistory(transaction, value);
        }
    }
    for (const SharedMortgageValueV1& value : family.values()) {
        if (value.as<SharedMortgageOperationV1>() != nullptr &&
            !storedValues.contains(value.entityKey())) {
            MortgageRowsV1::insertHistory(transaction, value);
        }
    }
    for (const MortgagePreferenceRemovalV1& removal : removals) {
        transaction.execute(QStringLiteral("DELETE FROM mortgage_property_preferences WHERE "
                                           "property_id=? AND portfolio_id=?"),
                            {removal.preference().fields().propertyId.text(), portfolioId.text()});
    }
    for (const SharedMortgageValueV1& value : family.values()) {
        if (value.as<SharedMortgagePreferenceV1>() == nullptr) {
            continue;
        }
        const SharedMortgageValueV1* before = storedValues.value(value.entityKey(), nullptr);
        if (before == nullptr || before->digest() != value.digest()) {
            MortgageRowsV1::insertHistory(transaction, value);
        }
    }

    const auto readable =
        SqlMortgageRepository(gateway.database(), check).records(portfolioId, true);
    requireSync(readable.has_value(), "mortgage_canonical_validation_failed");
    auto written = capture(gateway, portfolioId, check);
    requireSync(written.has_value() && written->digest() == family.digest(),
                "mortgage_digest_mismatch");
}

}  // namespace corvel::data
