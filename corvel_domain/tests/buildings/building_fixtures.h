#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QString>

namespace corvel::domain::fixtures {

// Distinct ids in ascending order of n.
inline DomainId id(int n) {
    return DomainId::parse(QStringLiteral("01900000-0000-7000-8000-%1").arg(n, 12, 10, QChar(u'0')))
        .value();
}

inline LocalDate date(const char* text) {
    return LocalDate::parse(QString::fromLatin1(text)).value();
}

inline Instant instant(const char* text) {
    return Instant::parse(QString::fromLatin1(text)).value();
}

inline base::JsonObject object(const QByteArray& text) {
    const base::JsonValue value = base::readJson(text).value();
    return *value.toObject();
}

inline QString text(const base::JsonObject& json) {
    return QString::fromUtf8(base::writeCompactJson(json));
}

// A valid layout of two spaces (ids 11, 12) rented through listings 21 and 22.
inline BuildingLayout layout(int idNumber, int revision, const char* effectiveFrom,
                             bool enabled = true) {
    return BuildingLayout::create(id(idNumber), revision, date(effectiveFrom), enabled, 100'000,
                                  AreaUnit::squareMeters,
                                  {BuildingSpace(id(11), QStringLiteral("Upstairs"), 40'000),
                                   BuildingSpace(id(12), QStringLiteral("Downstairs"), 50'000)},
                                  {BuildingPropertyMapping(id(21), {id(11)}),
                                   BuildingPropertyMapping(id(22), {id(12)})},
                                  true)
        .value();
}

inline SharedBuildingConfiguration configuration(QList<BuildingLayout> layouts) {
    const int version = static_cast<int>(layouts.size());
    return SharedBuildingConfiguration::create(id(1), id(2), id(3), QStringLiteral("USD"), version,
                                               id(4), instant("2024-05-01T10:00:00.000Z"),
                                               std::move(layouts))
        .value();
}

}  // namespace corvel::domain::fixtures
