#include "corvel_data/replica/canonical_reimbursement_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QHash>

#include <algorithm>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;

const QByteArray reimbursementClaimSelect =
    "SELECT id,portfolio_id,source_kind,source_id,property_id,component,version,payload_json "
    "FROM reimbursement_claims WHERE portfolio_id=?";
const QByteArray reimbursementRevisionSelect =
    "SELECT v.claim_id,v.version,v.payload_json FROM reimbursement_claim_versions v JOIN "
    "reimbursement_claims c ON c.id=v.claim_id WHERE c.portfolio_id=?";
const QByteArray reimbursementOperationSelect =
    "SELECT operation_id,portfolio_id,fingerprint FROM reimbursement_operations WHERE "
    "portfolio_id=?";
const QByteArray reimbursementYearEndSelect =
    "SELECT portfolio_id,property_id,year,currency,version,operation_id,payload_json FROM "
    "reimbursement_year_end_checks WHERE portfolio_id=?";

// The tables a claim or check hangs on; statements name only these.
enum class ReimbursementParent { properties, expenses, mortgageRecords };

QString reimbursementParentSelect(ReimbursementParent parent) {
    switch (parent) {
        case ReimbursementParent::properties:
            return QStringLiteral("SELECT portfolio_id FROM properties WHERE id=?");
        case ReimbursementParent::expenses:
            return QStringLiteral("SELECT portfolio_id FROM expenses WHERE id=?");
        case ReimbursementParent::mortgageRecords:
            break;
    }
    return QStringLiteral("SELECT portfolio_id FROM mortgage_records WHERE id=?");
}

// A stored row as a value map: "codec_version" "1" and every column, integers as decimal text.
// A value of any other storage class becomes a boolean, which no rule accepts.
CanonicalMap reimbursementRowMap(const SqlRow& row) {
    CanonicalMap map{{"codec_version", "1"}};
    for (qsizetype index = 0; index < row.columns.size(); ++index) {
        QString column = row.columns.at(index);
        column = column.mid(column.indexOf(u'.') + 1);
        const QVariant& value = row.values.at(index);
        const bool isCounter = column == u"version" || column == u"year";
        if (isCounter && value.typeId() == QMetaType::LongLong) {
            map.insert(column, QString::number(value.toLongLong()));
        } else if (!isCounter && value.typeId() == QMetaType::QString) {
            map.insert(column, value.toString());
        } else {
            map.insert(column, CanonicalValue(true));
        }
    }
    return map;
}

template <class Kind>
void reimbursementDecodeRows(const QList<SqlRow>& rows, QList<SharedReimbursementValueV1>& values) {
    for (const SqlRow& row : rows) {
        values.append(
            SharedReimbursementValueV1(protocolValue(Kind::decode(reimbursementRowMap(row)))));
    }
}

void reimbursementParent(SyncTransaction& transaction, ReimbursementParent parent,
                         const DomainId& id, const DomainId& portfolioId) {
    const QList<SqlRow> rows = transaction.select(reimbursementParentSelect(parent), {id.text()});
    requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolioId.text(),
                "reimbursement_missing_source");
}

void reimbursementSource(SyncTransaction& transaction, const domain::ReimbursementSourceKey& key) {
    reimbursementParent(transaction, ReimbursementParent::properties, key.propertyId(),
                        key.portfolioId());
    reimbursementParent(transaction,
                        key.kind() == domain::ReimbursementSourceKind::expense
                            ? ReimbursementParent::expenses
                            : ReimbursementParent::mortgageRecords,
                        key.sourceId(), key.portfolioId());
}

void reimbursementOwner(SyncTransaction& transaction, const QString& sql, const DomainId& id,
                        const DomainId& portfolioId, const char* code) {
    const QList<SqlRow> rows = transaction.select(sql, {id.text()});
    requireSync(rows.isEmpty() || rows.front().text(u"portfolio_id") == portfolioId.text(), code);
}

}  // namespace

std::expected<SharedReimbursementsV1, sync::SyncFailure> CanonicalReimbursementFamilyV1::capture(
    PortfolioPersistenceGateway& gateway, const DomainId& portfolioId) {
    sqlite::Connection& connection = gateway.database().connection();
    const QVariantList arguments{portfolioId.text()};
    QList<SharedReimbursementValueV1> values;
    reimbursementDecodeRows<SharedReimbursementClaimV1>(
        selectRows(connection, reimbursementClaimSelect, arguments), values);
    reimbursementDecodeRows<SharedReimbursementRevisionV1>(
        selectRows(connection, reimbursementRevisionSelect, arguments), values);
    reimbursementDecodeRows<SharedReimbursementOperationV1>(
        selectRows(connection, reimbursementOperationSelect, arguments), values);
    reimbursementDecodeRows<SharedReimbursementYearEndV1>(
        selectRows(connection, reimbursementYearEndSelect, arguments), values);
    return SharedReimbursementsV1::create(portfolioId, std::move(values));
}

void CanonicalReimbursementFamilyV1::materialize(PortfolioPersistenceGateway& gateway,
                                                 SyncTransaction& transaction,
                                                 const SharedReimbursementsV1& family) {
    transaction.requireDatabase(gateway.database());
    const DomainId& portfolioId = family.portfolioId();
    auto stored = capture(gateway, portfolioId);
    if (!stored) {
        throw std::move(stored).error();
    }
    const auto forward = family.changesSince(*stored);
    if (!forward) {
        throw forward.error();
    }
    QHash<QString, const SharedReimbursementValueV1*> storedValues;
    QHash<QString, const SharedReimbursementClaimV1*> storedClaims;
    for (const SharedReimbursementValueV1& value : stored->values()) {
        storedValues.insert(value.entityKey(), &value);
        if (const auto* claim = value.claim()) {
            storedClaims.insert(claim->claim.id().text(), claim);
        }
    }

    QList<const SharedReimbursementValueV1*> revisions;
    QList<const SharedReimbursementValueV1*> yearEnds;
    for (const SharedReimbursementValueV1& value : family.values()) {
        if (const auto* yearEnd = value.yearEnd()) {
            reimbursementParent(transaction, ReimbursementParent::properties,
                                yearEnd->check.key().property, portfolioId);
            for (const QString& covered : yearEnd->check.coveredKeys()) {
                reimbursementSource(transaction, protocolValue(reimbursementSourceKey(covered)));
            }
            yearEnds.append(&value);
        } else if (const auto* operation = value.operation()) {
            reimbursementOwner(transaction,
                               QStringLiteral("SELECT portfolio_id FROM reimbursement_operations "
                                              "WHERE operation_id=?"),
                               operation->operationId, portfolioId,
                               "reimbursement_operation_collision");
        } else if (const auto* claim = value.claim()) {
            reimbursementOwner(
                transaction,
                QStringLiteral("SELECT portfolio_id FROM reimbursement_claims WHERE id=?"),
                claim->claim.id(), portfolioId, "reimbursement_identity_collision");
            reimbursementSource(transaction, claim->claim.key());
        } else {
            revisions.append(&value);
        }
    }

    for (const SharedReimbursementValueV1& value : family.values()) {
        const auto* operation = value.operation();
        if (operation != nullptr && !storedValues.contains(value.entityKey())) {
            transaction.execute(
                QStringLiteral("INSERT INTO reimbursement_operations(operation_id,portfolio_id,"
                               "fingerprint) VALUES(?,?,?)"),
                {operation->operationId.text(), portfolioId.text(), operation->fingerprint});
        }
    }

    std::stable_sort(revisions.begin(), revisions.end(), [](const auto* left, const auto* right) {
        return left->revision()->claim.version() < right->revision()->claim.version();
    });
    for (const SharedReimbursementValueV1* value : revisions) {
        if (storedValues.contains(value->entityKey())) {
            continue;
        }
        const SharedReimbursementRevisionV1& revision = *value->revision();
        const domain::ReimbursementClaim& claim = revision.claim;
        if (claim.version() == 1) {
            requireSync(!storedClaims.contains(claim.id().text()),
                        "reimbursement_root_history_mismatch");
            const domain::ReimbursementSourceKey& key = claim.key();
            transaction.execute(
                QStringLiteral("INSERT INTO reimbursement_claims(id,portfolio_id,source_kind,"
                               "source_id,property_id,component,version,payload_json) "
                               "VALUES(?,?,?,?,?,?,?,?)"),
                {claim.id().text(), key.portfolioId().text(), base::enumText(key.kind()),
                 key.sourceId().text(), key.propertyId().text(), key.component(),
                 qint64{claim.version()}, revision.payload});
        } else {
            transaction.execute(
                QStringLiteral(
                    "UPDATE reimbursement_claims SET version=?,payload_json=? WHERE id=?"),
                {qint64{claim.version()}, revision.payload, claim.id().text()});
        }
    }

    std::stable_sort(yearEnds.begin(), yearEnds.end(), [](const auto* left, const auto* right) {
        return left->yearEnd()->check.version() < right->yearEnd()->check.version();
    });
    for (const SharedReimbursementValueV1* value : yearEnds) {
        if (storedValues.contains(value->entityKey())) {
            continue;
        }
        const SharedReimbursementYearEndV1& yearEnd = *value->yearEnd();
        const domain::YearEndKey& key = yearEnd.check.key();
        transaction.execute(
            QStringLiteral(
                "INSERT INTO reimbursement_year_end_checks(portfolio_id,property_id,year,"
                "currency,version,operation_id,payload_json) VALUES(?,?,?,?,?,?,?)"),
            {key.portfolio.text(), key.property.text(), qint64{key.year}, key.currency,
             qint64{yearEnd.check.version()}, yearEnd.check.operationId().text(), yearEnd.payload});
    }

    auto written = capture(gateway, portfolioId);
    requireSync(written.has_value() && written->digest() == family.digest(),
                "reimbursement_digest_mismatch");
}

}  // namespace corvel::data
