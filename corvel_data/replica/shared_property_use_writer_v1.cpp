#include "corvel_data/replica/shared_property_use_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QHash>
#include <QMetaType>

#include <algorithm>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::SyncFailure;
using PropertyUse = SharedPropertyUseV1;

// A stored TEXT column as it is; any other stored kind becomes a value no decoder takes.
CanonicalValue propertyUseWriterText(const SqlRow& row, const char* column) {
    const QVariant& value = row.value(QString::fromLatin1(column));
    if (value.isNull()) {
        return CanonicalValue();
    }
    if (value.typeId() != QMetaType::QString) {
        return CanonicalValue(sync::CanonicalList{});
    }
    return CanonicalValue(value.toString());
}

// A stored INTEGER column as decimal text.
CanonicalValue propertyUseWriterInteger(const SqlRow& row, const char* column) {
    const QVariant& value = row.value(QString::fromLatin1(column));
    if (value.isNull()) {
        return CanonicalValue();
    }
    if (value.typeId() != QMetaType::LongLong) {
        return CanonicalValue(sync::CanonicalList{});
    }
    return CanonicalValue(QString::number(value.toLongLong()));
}

// A stored 0 or 1 as a boolean.
CanonicalValue propertyUseWriterBoolean(const SqlRow& row, const char* column) {
    const QVariant& value = row.value(QString::fromLatin1(column));
    if (value.typeId() != QMetaType::LongLong ||
        (value.toLongLong() != 0 && value.toLongLong() != 1)) {
        return CanonicalValue();
    }
    return CanonicalValue(value.toLongLong() == 1);
}

CanonicalMap propertyUseWriterProfileContent(const SqlRow& row) {
    return CanonicalMap{
        {"version", "1"},
        {"id", propertyUseWriterText(row, "id")},
        {"portfolio_id", propertyUseWriterText(row, "portfolio_id")},
        {"property_id", propertyUseWriterText(row, "property_id")},
        {"total_area_milliunits", propertyUseWriterInteger(row, "total_area_milliunits")},
        {"rental_area_milliunits", propertyUseWriterInteger(row, "rental_area_milliunits")},
        {"area_unit", propertyUseWriterText(row, "area_unit")},
        {"dedicated_rental", propertyUseWriterBoolean(row, "dedicated_rental")},
        {"optional_percentage_basis_points",
         propertyUseWriterInteger(row, "optional_percentage_basis_points")},
        {"percentage_provenance", propertyUseWriterText(row, "percentage_provenance")},
        {"notes", propertyUseWriterText(row, "notes")},
        {"source_kind", propertyUseWriterText(row, "source_kind")},
        {"effective_from", propertyUseWriterText(row, "effective_from")},
        {"effective_to", propertyUseWriterText(row, "effective_to")},
        {"created_at", propertyUseWriterText(row, "created_at")},
        {"archived_at", propertyUseWriterText(row, "archived_at")},
    };
}

CanonicalMap propertyUseWriterWeekendContent(const SqlRow& row) {
    return CanonicalMap{
        {"version", "1"},
        {"id", propertyUseWriterText(row, "id")},
        {"portfolio_id", propertyUseWriterText(row, "portfolio_id")},
        {"property_id", propertyUseWriterText(row, "property_id")},
        {"weekend_days_mask", propertyUseWriterInteger(row, "weekend_days_mask")},
        {"notes", propertyUseWriterText(row, "notes")},
        {"source_kind", propertyUseWriterText(row, "source_kind")},
        {"effective_from", propertyUseWriterText(row, "effective_from")},
        {"effective_to", propertyUseWriterText(row, "effective_to")},
        {"created_at", propertyUseWriterText(row, "created_at")},
        {"archived_at", propertyUseWriterText(row, "archived_at")},
    };
}

QVariant propertyUseWriterOptional(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

QVariant propertyUseWriterEnd(const domain::EffectiveDatePeriod& period) {
    return period.endExclusive() ? QVariant(period.endExclusive()->text()) : QVariant();
}

QVariant propertyUseWriterArchived(const std::optional<domain::Instant>& archivedAt) {
    return archivedAt ? QVariant(archivedAt->toCanonicalText()) : QVariant();
}

// The neighbour check of one group sorted by start: the later one must start on or after the
// end of the earlier one, which must have an end.
bool propertyUseWriterOverlap(const PropertyUse& earlier, const PropertyUse& later) {
    const auto& end = earlier.period().endExclusive();
    return !end || later.period().start() < *end;
}

void propertyUseWriterInsert(SyncTransaction& transaction, const DomainId& portfolioId,
                             const PropertyUse& value) {
    if (const SharedPropertyUseProfileV1* profile = value.profile()) {
        const domain::PropertyUseProfileRecord& record = profile->record();
        transaction.execute(
            QStringLiteral(
                "INSERT INTO property_use_profiles (id, portfolio_id, property_id, "
                "total_area_milliunits, rental_area_milliunits, area_unit, dedicated_rental, "
                "optional_percentage_basis_points, percentage_provenance, notes, source_kind, "
                "effective_from, effective_to, created_at, archived_at) VALUES "
                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {record.id.text(), portfolioId.text(), record.property_id.text(),
             static_cast<qint64>(record.total_area_milliunits),
             static_cast<qint64>(record.rental_area_milliunits), base::enumText(record.area_unit),
             record.dedicated_rental,
             record.optional_percentage_basis_points
                 ? QVariant(static_cast<qint64>(*record.optional_percentage_basis_points))
                 : QVariant(),
             record.percentage_provenance ? QVariant(base::enumText(*record.percentage_provenance))
                                          : QVariant(),
             propertyUseWriterOptional(record.notes), base::enumText(record.source_kind),
             record.period.start().text(), propertyUseWriterEnd(record.period),
             record.created_at.toCanonicalText(), propertyUseWriterArchived(record.archived_at)});
        return;
    }
    const domain::WeekendConfigurationRecord& record = value.weekend()->record();
    transaction.execute(
        QStringLiteral("INSERT INTO weekend_configurations (id, portfolio_id, property_id, "
                       "weekend_days_mask, notes, source_kind, effective_from, effective_to, "
                       "created_at, archived_at) VALUES (?,?,?,?,?,?,?,?,?,?)"),
        {record.id.text(), portfolioId.text(), record.property_id.text(),
         static_cast<qint64>(record.mask()), propertyUseWriterOptional(record.notes),
         base::enumText(record.source_kind), record.period.start().text(),
         propertyUseWriterEnd(record.period), record.created_at.toCanonicalText(),
         propertyUseWriterArchived(record.archived_at)});
}

}  // namespace

std::expected<QList<PropertyUse>, SyncFailure> SharedPropertyUseWriterV1::capture(
    PortfolioPersistenceGateway& gateway, const DomainId& portfolioId) {
    sqlite::Connection& connection = gateway.database().connection();
    QList<PropertyUse> values;
    const QList<SqlRow> profiles = selectRows(
        connection,
        "SELECT id, portfolio_id, property_id, total_area_milliunits, rental_area_milliunits, "
        "area_unit, dedicated_rental, optional_percentage_basis_points, percentage_provenance, "
        "notes, source_kind, effective_from, effective_to, created_at, archived_at FROM "
        "property_use_profiles WHERE portfolio_id=?",
        {portfolioId.text()});
    for (const SqlRow& row : profiles) {
        auto profile = SharedPropertyUseProfileV1::decode(propertyUseWriterProfileContent(row));
        if (!profile) {
            return std::unexpected(std::move(profile).error());
        }
        values.append(PropertyUse(std::move(*profile)));
    }
    const QList<SqlRow> weekends = selectRows(
        connection,
        "SELECT id, portfolio_id, property_id, weekend_days_mask, notes, source_kind, "
        "effective_from, effective_to, created_at, archived_at FROM weekend_configurations WHERE "
        "portfolio_id=?",
        {portfolioId.text()});
    for (const SqlRow& row : weekends) {
        auto weekend = SharedWeekendV1::decode(propertyUseWriterWeekendContent(row));
        if (!weekend) {
            return std::unexpected(std::move(weekend).error());
        }
        values.append(PropertyUse(std::move(*weekend)));
    }
    std::sort(values.begin(), values.end(), [](const PropertyUse& a, const PropertyUse& b) {
        return a.entityKey() < b.entityKey();
    });
    return values;
}

void SharedPropertyUseWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                            SyncTransaction& transaction,
                                            const DomainId& portfolioId,
                                            const QList<PropertyUse>& values) {
    transaction.requireDatabase(gateway.database());
    requireSync(std::all_of(values.cbegin(), values.cend(),
                            [&portfolioId](const PropertyUse& value) {
                                return value.portfolioId() == portfolioId;
                            }),
                "wrong_property_use_portfolio");

    QHash<QString, qsizetype> byKey;
    QStringList groupOrder;
    QHash<QString, QList<const PropertyUse*>> groups;
    for (qsizetype index = 0; index < values.size(); ++index) {
        const PropertyUse& value = values.at(index);
        const QString key = value.entityKey();
        requireSync(!byKey.contains(key), "duplicate_property_use_record");
        byKey.insert(key, index);
        const QString group = value.entity() + u':' + value.propertyId().text();
        if (!groups.contains(group)) {
            groupOrder.append(group);
        }
        groups[group].append(&value);
    }
    // Profiles and weekend configurations of a listing each form their own history: no two
    // periods of one history may overlap, an open end running for ever.
    for (const QString& group : groupOrder) {
        QList<const PropertyUse*> members = groups.value(group);
        std::stable_sort(members.begin(), members.end(),
                         [](const PropertyUse* a, const PropertyUse* b) {
                             return a->period().start() < b->period().start();
                         });
        for (qsizetype index = 1; index < members.size(); ++index) {
            requireSync(!propertyUseWriterOverlap(*members.at(index - 1), *members.at(index)),
                        "property_use_interval_conflict");
        }
    }

    auto captured = capture(gateway, portfolioId);
    if (!captured) {
        throw std::move(captured).error();
    }
    const QList<PropertyUse> stored = std::move(*captured);
    QHash<QString, const PropertyUse*> storedByKey;
    for (const PropertyUse& before : stored) {
        const auto found = byKey.constFind(before.entityKey());
        requireSync(found != byKey.cend(), "incomplete_property_use_history");
        const PropertyUse& after = values.at(*found);
        requireSync(after.identityDigest() == before.identityDigest(), "immutable_property_use");
        const auto& storedEnd = before.period().endExclusive();
        requireSync(!storedEnd || after.period().endExclusive() == storedEnd,
                    "property_use_history_requires_rebase");
        requireSync(!before.archivedAt() || after.archivedAt() == before.archivedAt(),
                    "property_use_history_requires_rebase");
        storedByKey.insert(before.entityKey(), &before);
    }

    QList<const PropertyUse*> added;
    QStringList parents;
    for (const PropertyUse& value : values) {
        if (!storedByKey.contains(value.entityKey())) {
            added.append(&value);
            if (!parents.contains(value.propertyId().text())) {
                parents.append(value.propertyId().text());
            }
        }
    }
    for (const QString& parent : parents) {
        const QList<SqlRow> rows = transaction.select(
            QStringLiteral("SELECT portfolio_id,archived_at FROM properties WHERE id=?"), {parent});
        requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolioId.text() &&
                        rows.front().isNull(u"archived_at"),
                    "property_use_parent_requires_rebase");
    }

    // Every close and archive lands before the first insert.
    for (const PropertyUse& before : stored) {
        const PropertyUse& after = values.at(byKey.value(before.entityKey()));
        if (after.digest() == before.digest()) {
            continue;
        }
        transaction.execute(QStringLiteral("UPDATE %1 SET effective_to=?, archived_at=? WHERE id=?")
                                .arg(before.entity()),
                            {propertyUseWriterEnd(after.period()),
                             propertyUseWriterArchived(after.archivedAt()), before.id().text()});
    }
    for (const PropertyUse* value : added) {
        propertyUseWriterInsert(transaction, portfolioId, *value);
    }
}

}  // namespace corvel::data
