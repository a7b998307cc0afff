#include "corvel_data/replica/shared_expense_stay_link_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

const QStringList& sharedExpenseStayLinkFields() {
    static const QStringList fields{
        QStringLiteral("codec_version"),  QStringLiteral("id"),
        QStringLiteral("portfolio_id"),   QStringLiteral("expense_id"),
        QStringLiteral("stay_id"),        QStringLiteral("state"),
        QStringLiteral("link_version"),   QStringLiteral("source_stay_authority_revision"),
        QStringLiteral("correlation_id"), QStringLiteral("occurred_at"),
    };
    return fields;
}

}  // namespace

const QString SharedExpenseStayLinkV1::entityName = QStringLiteral("expense_stay_links");

SharedExpenseStayLinkV1::SharedExpenseStayLinkV1(
    std::shared_ptr<const domain::ExpenseStayLinkRecord> record, CanonicalMap content)
    : record_(std::move(record)), content_(std::move(content)) {}

sync::ProtocolResult<SharedExpenseStayLinkV1> SharedExpenseStayLinkV1::decode(
    const CanonicalMap& map) {
    static const QString names = sharedExpenseStayLinkFields().mid(1).join(u' ');
    CORVEL_PROTOCOL_TRY(valueKeys(map, names));
    const auto at = [&map](const char* key) { return map.value(QLatin1String(key)); };
    auto id = replicaId(at("id"));
    if (!id) {
        return std::unexpected(std::move(id).error());
    }
    auto portfolioId = replicaId(at("portfolio_id"));
    if (!portfolioId) {
        return std::unexpected(std::move(portfolioId).error());
    }
    auto expenseId = replicaId(at("expense_id"));
    if (!expenseId) {
        return std::unexpected(std::move(expenseId).error());
    }
    auto stayId = replicaId(at("stay_id"));
    if (!stayId) {
        return std::unexpected(std::move(stayId).error());
    }
    const CanonicalValue stateValue = at("state");
    const QString* stateName = stateValue.toString();
    const auto state =
        stateName != nullptr ? domain::expenseStayLinkStateFromName(*stateName) : std::nullopt;
    if (!state) {
        return sync::protocolFailure(QString());
    }
    const auto linkVersion = scopeCounter(at("link_version"), 1);
    if (!linkVersion) {
        return std::unexpected(linkVersion.error());
    }
    const auto stayRevision = scopeCounter(at("source_stay_authority_revision"), 1);
    if (!stayRevision) {
        return std::unexpected(stayRevision.error());
    }
    auto correlationId = replicaId(at("correlation_id"));
    if (!correlationId) {
        return std::unexpected(std::move(correlationId).error());
    }
    const auto occurredAt = scopeInstant(at("occurred_at"));
    if (!occurredAt) {
        return std::unexpected(occurredAt.error());
    }
    CanonicalMap content;
    for (const QString& field : sharedExpenseStayLinkFields()) {
        content.insert(field, map.value(field));
    }
    return SharedExpenseStayLinkV1(
        std::make_shared<const domain::ExpenseStayLinkRecord>(domain::ExpenseStayLinkRecord{
            .id = std::move(*id),
            .portfolioId = std::move(*portfolioId),
            .expenseId = std::move(*expenseId),
            .stayId = std::move(*stayId),
            .state = *state,
            .linkVersion = *linkVersion,
            .sourceStayAuthorityRevision = *stayRevision,
            .correlationId = std::move(*correlationId),
            .occurredAt = *occurredAt,
        }),
        std::move(content));
}

CanonicalMap SharedExpenseStayLinkV1::key() const {
    return CanonicalMap{{"id", record_->id.text()}};
}

}  // namespace corvel::data
