#include "corvel_data/replica/shared_portfolio_v1.h"

#include "corvel_base/text/utf16.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/field_unit_form.h"
#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

namespace corvel::data {

namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;

const FieldUnitForm& portfolioForm() {
    static const FieldUnitForm form{
        .entity = QStringLiteral("portfolios"),
        .keyField = QStringLiteral("id"),
        .units =
            {
                {QStringLiteral("name"), {QStringLiteral("display_name")}},
                {QStringLiteral("archive"), {QStringLiteral("archived_at")}},
                {QStringLiteral("modified_at"), {QStringLiteral("updated_at")}},
            },
        .unitPurpose = QStringLiteral("portfolio_unit"),
        .unsupportedEntity = QStringLiteral("unsupported_portfolio_entity"),
    };
    return form;
}

std::unexpected<SyncFailure> portfolioFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// A stored instant text as UTC: "T" or a blank between date and time, a zone or none (UTC).
std::optional<domain::Instant> portfolioStoredInstant(const QString& stored) {
    QString text = stored;
    if (text.size() > 10 && text.at(10) == u' ') {
        text[10] = u'T';
    }
    const qsizetype size = text.size();
    const bool zoned = text.endsWith(u'Z') ||
                       (size > 19 && (text.at(size - 6) == u'+' || text.at(size - 6) == u'-') &&
                        text.at(size - 3) == u':');
    if (!zoned) {
        text.append(u'Z');
    }
    auto instant = domain::Instant::parse(text);
    return instant ? std::optional(*instant) : std::nullopt;
}

}  // namespace

SharedPortfolioV1::SharedPortfolioV1(domain::DomainId id, QString displayName,
                                     domain::Instant createdAt, domain::Instant updatedAt,
                                     std::optional<domain::Instant> archivedAt)
    : id_(std::move(id)),
      displayName_(std::move(displayName)),
      createdAt_(createdAt),
      updatedAt_(updatedAt),
      archivedAt_(archivedAt),
      content_{
          {"version", "1"},
          {"id", id_.text()},
          {"display_name", displayName_},
          {"created_at", createdAt_.toCanonicalText()},
          {"updated_at", updatedAt_.toCanonicalText()},
          {"archived_at",
           archivedAt_ ? CanonicalValue(archivedAt_->toCanonicalText()) : CanonicalValue()},
      } {}

std::expected<SharedPortfolioV1, SyncFailure> SharedPortfolioV1::decode(
    const CanonicalMap& content) {
    const auto refused = portfolioFailure("invalid_shared_portfolio");
    if (!sync::exactKeys(content, u"version id display_name created_at updated_at archived_at")) {
        return refused;
    }
    const CanonicalValue name = content.value(QStringLiteral("display_name"));
    const CanonicalValue version = content.value(QStringLiteral("version"));
    const qsizetype points =
        name.toString() != nullptr ? base::codePointCount(*name.toString()) : 0;
    if (version.toString() == nullptr || *version.toString() != u"1" || points < 1 ||
        points > 120) {
        return refused;
    }
    const CanonicalValue idText = content.value(QStringLiteral("id"));
    auto id = idText.toString() != nullptr ? domain::DomainId::tryParse(*idText.toString())
                                           : std::nullopt;
    const auto createdAt = scopeInstant(content.value(QStringLiteral("created_at")));
    const auto updatedAt = scopeInstant(content.value(QStringLiteral("updated_at")));
    const CanonicalValue archivedText = content.value(QStringLiteral("archived_at"));
    std::optional<domain::Instant> archivedAt;
    if (!archivedText.isNull()) {
        const auto archived = scopeInstant(archivedText);
        if (!archived) {
            return refused;
        }
        archivedAt = *archived;
    }
    if (!id || !createdAt || !updatedAt) {
        return refused;
    }
    return SharedPortfolioV1(std::move(*id), *name.toString(), *createdAt, *updatedAt, archivedAt);
}

std::expected<SharedPortfolioV1, SyncFailure> SharedPortfolioV1::capture(const PortfolioRow& row) {
    const auto createdAt = portfolioStoredInstant(row.createdAt);
    const auto updatedAt = portfolioStoredInstant(row.updatedAt);
    std::optional<domain::Instant> archivedAt;
    if (row.archivedAt) {
        archivedAt = portfolioStoredInstant(*row.archivedAt);
        if (!archivedAt) {
            return portfolioFailure("invalid_shared_portfolio");
        }
    }
    if (!createdAt || !updatedAt) {
        return portfolioFailure("invalid_shared_portfolio");
    }
    return decode(CanonicalMap{
        {"version", "1"},
        {"id", row.id},
        {"display_name", row.displayName},
        {"created_at", createdAt->toCanonicalText()},
        {"updated_at", updatedAt->toCanonicalText()},
        {"archived_at",
         archivedAt ? CanonicalValue(archivedAt->toCanonicalText()) : CanonicalValue()},
    });
}

std::expected<QString, SyncFailure> SharedPortfolioV1::keyOf(const CanonicalValue& change) {
    return fieldUnitKeyOf(portfolioForm(), change);
}

std::expected<SharedPortfolioV1, SyncFailure> SharedPortfolioV1::apply(
    const std::optional<SharedPortfolioV1>& previous, const CanonicalList& changes) {
    const auto working =
        applyFieldUnits(portfolioForm(), previous ? &previous->content_ : nullptr, changes);
    auto value = working ? decode(*working) : portfolioFailure("invalid_shared_portfolio");
    if (!value) {
        return portfolioFailure("invalid_portfolio_revision");
    }
    return value;
}

QString SharedPortfolioV1::entityKey() const {
    return QStringLiteral("portfolios:") + id_.text();
}

std::expected<CanonicalMap, SyncFailure> SharedPortfolioV1::unit(const QString& name) const {
    auto map = fieldUnitMap(portfolioForm(), content_, name);
    if (!map) {
        return portfolioFailure("unsupported_portfolio_unit");
    }
    return std::move(*map);
}

std::expected<CanonicalList, SyncFailure> SharedPortfolioV1::changesSince(
    const std::optional<SharedPortfolioV1>& previous) const {
    if (previous && (previous->id_ != id_ || previous->createdAt_ != createdAt_)) {
        return portfolioFailure("portfolio_identity_changed");
    }
    return fieldUnitChanges(portfolioForm(), content_, previous ? &previous->content_ : nullptr);
}

void SharedPortfolioV1::materialize(PortfolioPersistenceGateway& gateway,
                                    SyncTransaction& transaction,
                                    const domain::DomainId& portfolioId) const {
    transaction.requireDatabase(gateway.database());
    requireSync(id_ == portfolioId, "wrong_portfolio");
    const QVariant archived = archivedAt_ ? QVariant(archivedAt_->toCanonicalText()) : QVariant();
    const QList<SqlRow> rows = transaction.select(
        QStringLiteral("SELECT created_at FROM portfolios WHERE id=?"), {id_.text()});
    if (rows.isEmpty()) {
        // A written portfolio is never made the active one.
        transaction.execute(
            QStringLiteral("INSERT INTO portfolios (id,display_name,is_active,created_at,"
                           "updated_at,archived_at) VALUES (?,?,0,?,?,?)"),
            {id_.text(), displayName_, createdAt_.toCanonicalText(), updatedAt_.toCanonicalText(),
             archived});
        return;
    }
    const auto storedCreated = portfolioStoredInstant(rows.front().text(u"created_at"));
    requireSync(storedCreated && *storedCreated == createdAt_, "portfolio_identity_changed");
    transaction.execute(
        QStringLiteral(
            "UPDATE portfolios SET display_name=?,updated_at=?,archived_at=? WHERE id=?"),
        {displayName_, updatedAt_.toCanonicalText(), archived, id_.text()});
}

}  // namespace corvel::data
