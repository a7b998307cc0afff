#include "corvel_data/replica/canonical_mortgage_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"

#include <QMetaType>
#include <QSet>

#include <functional>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

// One table read by the capture: its query, the columns stored as integers and the decoder of
// its value maps.
struct MortgageFamilyTable {
    const char* sql;
    QSet<QString> integers;
    QSet<QString> booleans;
    std::function<sync::ProtocolResult<SharedMortgageValueV1>(const CanonicalMap&)> decode;
};

template <class Value>
sync::ProtocolResult<SharedMortgageValueV1> mortgageFamilyWrap(
    sync::ProtocolResult<Value> decoded) {
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    try {
        return SharedMortgageValueV1(std::move(*decoded));
    } catch (const SyncFailure& failure) {
        return sync::protocolFailure(failure.code);
    }
}

// A stored column as the value map carries it: integers as decimal text, flags as true exactly
// for a stored 1, texts as they are, NULL as null. A stored kind the column never holds becomes a
// value that no decoder takes.
CanonicalValue mortgageFamilyColumn(const MortgageFamilyTable& table, const SqlRow& row,
                                    const QString& column) {
    const QVariant& value = row.value(column);
    if (value.isNull()) {
        return CanonicalValue();
    }
    const bool integer = value.typeId() == QMetaType::LongLong;
    if (table.booleans.contains(column)) {
        return CanonicalValue(integer && value.toLongLong() == 1);
    }
    if (table.integers.contains(column)) {
        return integer ? CanonicalValue(QString::number(value.toLongLong()))
                       : CanonicalValue(sync::CanonicalList{});
    }
    if (value.typeId() != QMetaType::QString) {
        return CanonicalValue(sync::CanonicalList{});
    }
    return CanonicalValue(value.toString());
}

QList<MortgageFamilyTable> mortgageFamilyTables(const MortgageInputCheck& check) {
    return {
        {"SELECT id,portfolio_id,property_id,building_group_id,currency_code,kind,display_name,"
         "version,coverage_start,coverage_end,coverage_reviewed,created_at,updated_at,archived_at "
         "FROM mortgage_obligations WHERE portfolio_id=?",
         {QStringLiteral("version")},
         {QStringLiteral("coverage_reviewed")},
         [](const CanonicalMap& map) {
             return mortgageFamilyWrap(SharedMortgageObligationV1::decode(map));
         }},
        {"SELECT id,portfolio_id,revision,state,created_at,updated_at,property_id,"
         "building_group_id,kind,currency_code,statement_date,payment_date,obligation_id,"
         "provider_id,provider_label,principal_minor,interest_minor,escrow_minor,amount_evidence,"
         "reporting_year,coverage_start,coverage_end,source_attachment_id,source_revision_id,"
         "source_fingerprint,notes,categories_json FROM mortgage_records WHERE portfolio_id=?",
         {QStringLiteral("revision"), QStringLiteral("principal_minor"),
          QStringLiteral("interest_minor"), QStringLiteral("escrow_minor"),
          QStringLiteral("reporting_year")},
         {},
         [](const CanonicalMap& map) {
             return mortgageFamilyWrap(SharedMortgageRootV1::decode(map));
         }},
        {"SELECT record_id,revision,portfolio_id,state,input_json,created_at,updated_at FROM "
         "mortgage_record_revisions WHERE portfolio_id=?",
         {QStringLiteral("revision")},
         {},
         [check](const CanonicalMap& map) {
             return mortgageFamilyWrap(SharedMortgageRevisionV1::decode(map, check));
         }},
        {"SELECT id,portfolio_id,record_id,source_revision,category_key,amount_json,confirmed_at,"
         "supersedes_json FROM mortgage_confirmations WHERE portfolio_id=?",
         {QStringLiteral("source_revision")},
         {},
         [](const CanonicalMap& map) {
             return mortgageFamilyWrap(SharedMortgageConfirmationV1::decode(map));
         }},
        {"SELECT portfolio_id,request_id,operation,fingerprint,result_json,committed_at FROM "
         "mortgage_operations WHERE portfolio_id=?",
         {},
         {},
         [](const CanonicalMap& map) {
             return mortgageFamilyWrap(SharedMortgageOperationV1::decode(map));
         }},
        {"SELECT property_id,portfolio_id,include_principal_in_estimates,source_record_id,"
         "source_revision,updated_at FROM mortgage_property_preferences WHERE portfolio_id=?",
         {QStringLiteral("source_revision")},
         {QStringLiteral("include_principal_in_estimates")},
         [](const CanonicalMap& map) {
             return mortgageFamilyWrap(SharedMortgagePreferenceV1::decode(map));
         }},
    };
}

}  // namespace

std::expected<SharedMortgagesV1, SyncFailure> CanonicalMortgageFamilyV1::capture(
    PortfolioPersistenceGateway& gateway, const domain::DomainId& portfolioId,
    const MortgageInputCheck& check) {
    sqlite::Connection& connection = gateway.database().connection();
    QList<SharedMortgageValueV1> values;
    for (const MortgageFamilyTable& table : mortgageFamilyTables(check)) {
        const QList<SqlRow> rows = selectRows(connection, table.sql, {portfolioId.text()});
        for (const SqlRow& row : rows) {
            CanonicalMap map{{"codec_version", "1"}};
            for (const QString& column : row.columns) {
                map.insert(column, mortgageFamilyColumn(table, row, column));
            }
            auto value = table.decode(map);
            if (!value) {
                return std::unexpected(SyncFailure{value.error().code});
            }
            values.append(std::move(*value));
        }
    }
    return SharedMortgagesV1::make(portfolioId, std::move(values));
}

}  // namespace corvel::data
