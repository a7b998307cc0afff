#include "corvel_data/replica/shared_listing_platform_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tables/property_listing_platform_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_domain/properties/property_listing_platform_catalog.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;
using Platform = SharedListingPlatformV1;

bool platformWriterById(const Platform& a, const Platform& b) {
    return a.id().text() < b.id().text();
}

// The value map of one stored row, every column as stored.
CanonicalMap platformWriterRowContent(const PropertyListingPlatformRow& row) {
    const std::optional<QString> archivedAt = row.archivedAt();
    return CanonicalMap{
        {"codec_version", "1"},
        {"id", row.id()},
        {"portfolio_id", row.portfolioId()},
        {"property_id", row.propertyId()},
        {"platform_key", row.platformKey()},
        {"display_label", row.displayLabel()},
        {"is_custom", row.isCustom()},
        {"version", QString::number(row.version())},
        {"created_at", row.createdAt()},
        {"updated_at", row.updatedAt()},
        {"archived_at", archivedAt ? CanonicalValue(*archivedAt) : CanonicalValue()},
    };
}

// The uniqueness slots a platform holds: its key and its comparison label within its listing,
// both only while current.
QStringList platformWriterSlots(const Platform& platform) {
    if (!platform.isCurrent()) {
        return {};
    }
    const QString listing = platform.propertyId().text();
    return {
        listing + QStringLiteral(":key:") + platform.platformKey(),
        listing + QStringLiteral(":label:") +
            domain::PropertyListingPlatformCatalog::labelComparisonKey(platform.displayLabel())};
}

void platformWriterInsert(sqlite::Connection& connection, const Platform& platform) {
    const auto companion = PropertyListingPlatformRowsCompanion::insert(
        platform.id().text(), platform.portfolioId().text(), platform.propertyId().text(),
        platform.platformKey(), platform.displayLabel(), platform.isCustom(), platform.version(),
        platform.createdAt().toCanonicalText(), platform.updatedAt().toCanonicalText(),
        ColumnSlot<std::optional<QString>>(
            platform.archivedAt() ? std::optional(platform.archivedAt()->toCanonicalText())
                                  : std::nullopt));
    auto inserted = insertCompanion(connection, companion);
    if (!inserted) {
        if (auto* refusal = std::get_if<sqlite::SqliteError>(&inserted.error())) {
            throw std::move(*refusal);
        }
        throw PersistenceException(std::move(inserted.error()));
    }
}

}  // namespace

std::expected<QList<Platform>, SyncFailure> SharedListingPlatformWriterV1::capture(
    PortfolioPersistenceGateway& gateway, const DomainId& portfolioId) {
    const PropertyListingPlatformRowsTable& table = PropertyListingPlatformRowsTable::instance();
    sqlite::Connection& connection = gateway.database().connection();
    const QByteArray sql = QStringLiteral(
                               "SELECT %1 FROM property_listing_platforms WHERE "
                               "portfolio_id=?")
                               .arg(table.selectColumns())
                               .toUtf8();
    sqlite::Statement statement = sqlValue(connection.query(sql, QStringView(portfolioId.text())));
    QList<ResultRow> rows;
    sqlValue(statement.forEach(
        [&rows](const sqlite::Statement& row) { rows.append(currentResultRow(row)); }));
    QList<Platform> values;
    values.reserve(rows.size());
    for (const ResultRow& row : rows) {
        const auto typed = table.map(row);
        auto value = typed
                         ? Platform::decode(platformWriterRowContent(*typed))
                         : std::unexpected(SyncFailure{QStringLiteral("invalid_listing_platform")});
        if (!value) {
            return std::unexpected(std::move(value).error());
        }
        values.append(std::move(*value));
    }
    std::sort(values.begin(), values.end(), platformWriterById);
    return values;
}

void SharedListingPlatformWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                                SyncTransaction& transaction,
                                                const DomainId& portfolioId,
                                                const QList<Platform>& platforms) {
    transaction.requireDatabase(gateway.database());
    requireSync(std::all_of(platforms.cbegin(), platforms.cend(),
                            [&portfolioId](const Platform& platform) {
                                return platform.portfolioId() == portfolioId;
                            }),
                "wrong_listing_platform_portfolio");

    QHash<QString, qsizetype> targetIndex;
    for (qsizetype index = 0; index < platforms.size(); ++index) {
        const QString& id = platforms.at(index).id().text();
        requireSync(!targetIndex.contains(id), "duplicate_listing_platform_identity");
        targetIndex.insert(id, index);
    }

    // The current platforms of each listing must be valid and distinct among themselves.
    QStringList listings;
    QHash<QString, QList<domain::PropertyListingPlatformDefinition>> currentByListing;
    for (const Platform& platform : platforms) {
        const QString& listing = platform.propertyId().text();
        if (!listings.contains(listing)) {
            listings.append(listing);
        }
        if (platform.isCurrent()) {
            currentByListing[listing].append(platform.definition());
        }
    }
    for (const QString& listing : listings) {
        requireSync(domain::PropertyListingPlatformCatalog::validateDistinct(
                        currentByListing.value(listing))
                        .isSuccess(),
                    "conflicting_current_listing_platforms");
    }

    auto captured = capture(gateway, portfolioId);
    if (!captured) {
        throw std::move(captured).error();
    }
    const QList<Platform> stored = std::move(*captured);
    QHash<QString, const Platform*> storedById;
    for (const Platform& before : stored) {
        const auto found = targetIndex.constFind(before.id().text());
        requireSync(found != targetIndex.cend(), "incomplete_listing_platform_history");
        const Platform& after = platforms.at(*found);
        requireSync(after.identityDigest() == before.identityDigest(),
                    "listing_platform_identity_changed");
        if (after.digest() != before.digest()) {
            requireSync(before.version() < std::numeric_limits<std::int64_t>::max() &&
                            after.version() == before.version() + 1,
                        "listing_platform_version_requires_rebase");
        }
        storedById.insert(before.id().text(), &before);
    }

    for (const QString& listing : listings) {
        const QList<SqlRow> owners = transaction.select(
            QStringLiteral("SELECT portfolio_id FROM properties WHERE id=?"), {listing});
        requireSync(
            owners.size() == 1 && owners.front().text(u"portfolio_id") == portfolioId.text(),
            "invalid_listing_platform_parent");
    }
    for (const Platform& platform : platforms) {
        if (!storedById.contains(platform.id().text())) {
            requireSync(
                transaction
                    .select(QStringLiteral("SELECT id FROM property_listing_platforms WHERE id=?"),
                            {platform.id().text()})
                    .isEmpty(),
                "listing_platform_identity_collision");
        }
    }

    QHash<QString, QString> slotHolders;
    for (const Platform& before : stored) {
        for (const QString& slot : platformWriterSlots(before)) {
            slotHolders.insert(slot, before.id().text());
        }
    }
    QList<const Platform*> pending;
    for (const Platform& platform : platforms) {
        const Platform* before = storedById.value(platform.id().text());
        if (before == nullptr || before->digest() != platform.digest()) {
            pending.append(&platform);
        }
    }
    std::sort(pending.begin(), pending.end(),
              [](const Platform* a, const Platform* b) { return platformWriterById(*a, *b); });
    // Each step writes the first pending platform whose slots are free or already its own, and
    // moves its slots: an archived platform frees its slots for the ones written after it.
    QList<const Platform*> order;
    while (!pending.isEmpty()) {
        const auto next = std::find_if(
            pending.cbegin(), pending.cend(), [&slotHolders](const Platform* platform) {
                const QStringList wanted = platformWriterSlots(*platform);
                return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString& slot) {
                    const auto holder = slotHolders.constFind(slot);
                    return holder == slotHolders.cend() || *holder == platform->id().text();
                });
            });
        requireSync(next != pending.cend(), "listing_platform_uniqueness_requires_rebase");
        const Platform* chosen = *next;
        pending.erase(next);
        for (auto held = slotHolders.begin(); held != slotHolders.end();) {
            held = *held == chosen->id().text() ? slotHolders.erase(held) : std::next(held);
        }
        for (const QString& slot : platformWriterSlots(*chosen)) {
            slotHolders.insert(slot, chosen->id().text());
        }
        order.append(chosen);
    }

    for (const Platform* platform : order) {
        if (!storedById.contains(platform->id().text())) {
            platformWriterInsert(transaction.connection(), *platform);
            continue;
        }
        const std::optional<domain::Instant>& archivedAt = platform->archivedAt();
        transaction.execute(
            QStringLiteral("UPDATE property_listing_platforms SET display_label=?, version=?, "
                           "updated_at=?, archived_at=? WHERE id=?"),
            {platform->displayLabel(), static_cast<qint64>(platform->version()),
             platform->updatedAt().toCanonicalText(),
             archivedAt ? QVariant(archivedAt->toCanonicalText()) : QVariant(),
             platform->id().text()});
    }
}

}  // namespace corvel::data
