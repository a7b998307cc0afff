#pragma once

#include "corvel_base/json/json.h"
#include "corvel_data/replica/shared_building_revision_v1.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace corvel::data::testing {

// A canonical record id text numbered `n` (distinct numbers, distinct ids).
inline QString buildingId(int n) {
    return QStringLiteral("01900000-0000-7000-8000-%1").arg(n, 12, 16, QLatin1Char('0'));
}

// One dated layout of a test building: when it starts, whether it is enabled and the listings
// it maps (each onto the building's one space).
struct BuildingLayoutDraft {
    const char* from;
    bool enabled;
    QStringList properties;
};

// A test building of one group: version n holds the first n layouts.
struct BuildingDraft {
    QString portfolio;
    QString group;
    QString building;
    QString currency = QStringLiteral("EUR");
    QList<BuildingLayoutDraft> layouts;
    int operationBase = 0x900;

    QString spaceId() const { return building.left(24) + QStringLiteral("00000000aaaa"); }

    base::JsonObject layout(qsizetype index) const {
        const BuildingLayoutDraft& dated = layouts.at(index);
        base::JsonArray mappings;
        for (const QString& property : dated.properties) {
            mappings.append(base::JsonObject{{"property_id", property},
                                             {"spaces", base::JsonArray{spaceId()}}});
        }
        return base::JsonObject{
            {"id",
             building.left(24) + QStringLiteral("%1").arg(index + 1, 12, 16, QLatin1Char('0'))},
            {"revision", static_cast<int>(index + 1)},
            {"effective_from", QString::fromLatin1(dated.from)},
            {"enabled", dated.enabled},
            {"whole_area", "100"},
            {"area_unit", "squareMeters"},
            {"spaces", base::JsonArray{base::JsonObject{
                           {"id", spaceId()}, {"name", "Studio"}, {"area", "40"}}}},
            {"mappings", mappings},
            {"physical_areas_reviewed", true},
        };
    }

    QString operation(int version) const { return buildingId(operationBase + version); }

    base::JsonObject payload(int version) const {
        base::JsonArray all;
        for (qsizetype i = 0; i < version; ++i) {
            all.append(layout(i));
        }
        return base::JsonObject{
            {"schema_version", 1},
            {"building_id", building},
            {"group_id", group},
            {"portfolio_id", portfolio},
            {"currency", currency},
            {"version", version},
            {"operation_id", operation(version)},
            {"recorded_at", "2025-03-01T10:00:00.000Z"},
            {"layouts", all},
        };
    }

    sync::CanonicalMap content(int version, const QString& payloadText) const {
        return sync::CanonicalMap{
            {"codec_version", "1"},
            {"portfolio_id", portfolio},
            {"group_id", group},
            {"building_id", building},
            {"version", QString::number(version)},
            {"operation_id", operation(version)},
            {"payload_json", payloadText},
        };
    }

    sync::CanonicalMap content(int version) const {
        return content(version, QString::fromUtf8(base::writeCompactJson(payload(version))));
    }

    SharedBuildingRevisionV1 revision(int version) const {
        auto decoded = SharedBuildingRevisionV1::decode(content(version));
        if (!decoded) {
            throw std::runtime_error("revision: " + decoded.error().code.toStdString());
        }
        return *decoded;
    }

    QList<SharedBuildingRevisionV1> revisions() const {
        QList<SharedBuildingRevisionV1> all;
        for (int version = 1; version <= layouts.size(); ++version) {
            all.append(revision(version));
        }
        return all;
    }
};

}  // namespace corvel::data::testing
