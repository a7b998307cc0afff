#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/buildings/area_unit.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace corvel::domain {

// Rows of the property repositories; the repositories check them, the constructors do not.

enum class ConfigurationSourceKind { user, professional, import };
enum class PercentageProvenance { userCustom, professional };

inline base::EnumTextTable enumTextTable(ConfigurationSourceKind) {
    static constexpr base::EnumTextEntry texts[]{
        {ConfigurationSourceKind::user, "user"},
        {ConfigurationSourceKind::professional, "professional"},
        {ConfigurationSourceKind::import, "import"},
    };
    return {"ConfigurationSourceKind", texts};
}
inline base::EnumTextTable enumTextTable(PercentageProvenance) {
    static constexpr base::EnumTextEntry texts[]{
        {PercentageProvenance::userCustom, "userCustom"},
        {PercentageProvenance::professional, "professional"},
    };
    return {"PercentageProvenance", texts};
}

struct PropertyRecord {
    DomainId id;
    DomainId portfolio_id;
    QString display_name;
    QString currency_code;
    QString time_zone_id;
    Instant created_at;
    Instant updated_at;
    std::optional<QString> nickname = {};
    std::optional<QString> partial_location = {};
    std::optional<LocalDate> active_from = {};
    std::optional<LocalDate> active_to = {};
    std::optional<QString> notes = {};
    int display_order = 0;
    int version = 1;
    std::optional<QString> source_listing_key = {};
    std::optional<Instant> archived_at = {};
};

struct PropertyGroupRecord {
    DomainId id;
    DomainId portfolio_id;
    QString display_name;
    Instant created_at;
    Instant updated_at;
    std::optional<QString> notes = {};
    int display_order = 0;
    int version = 1;
    std::optional<Instant> archived_at = {};
};

struct PropertyGroupMembershipRecord {
    DomainId id;
    DomainId portfolio_id;
    DomainId property_group_id;
    DomainId property_id;
    Instant effective_from;
    std::optional<Instant> effective_to;
    Instant created_at;
    int member_order = 0;
    int version = 1;

    // Covers [effective_from, effective_to) on the time line; instants are held in UTC.
    bool isEffectiveAt(const Instant& instant) const {
        if (effective_from > instant) {
            return false;
        }
        return !effective_to || *effective_to > instant;
    }
};

// What the caller last read of a membership, for the optimistic check of a replacement.
struct PropertyGroupMembershipExpectation {
    DomainId id;
    DomainId propertyId;
    int version;
};

struct PropertyCoverAssociationRecord {
    DomainId property_id;
    DomainId portfolio_id;
    DomainId attachment_id;
    std::optional<QString> display_label;
    int version;
    Instant created_at;
    Instant updated_at;
};

struct PropertyUseProfileRecord {
    DomainId id;
    DomainId portfolio_id;
    DomainId property_id;
    std::int64_t total_area_milliunits;
    std::int64_t rental_area_milliunits;
    AreaUnit area_unit;
    bool dedicated_rental;
    std::optional<int> optional_percentage_basis_points;
    std::optional<PercentageProvenance> percentage_provenance;
    std::optional<QString> notes;
    ConfigurationSourceKind source_kind;
    EffectiveDatePeriod period;
    Instant created_at;
    std::optional<Instant> archived_at;
};

struct WeekendConfigurationRecord {
    DomainId id;
    DomainId portfolio_id;
    DomainId property_id;
    QSet<int> weekendDays;  // ISO weekdays, 1 = Monday .. 7 = Sunday
    std::optional<QString> notes;
    ConfigurationSourceKind source_kind;
    EffectiveDatePeriod period;
    Instant created_at;
    std::optional<Instant> archived_at;

    // Bit d - 1 stands for weekday d.
    static QSet<int> daysFromMask(int mask) {
        QSet<int> days;
        for (int day = 1; day <= 7; ++day) {
            if ((mask & (1 << (day - 1))) != 0) {
                days.insert(day);
            }
        }
        return days;
    }
    int mask() const {
        int bits = 0;
        for (const int day : weekendDays) {
            if (day >= 1 && day <= 7) {
                bits |= 1 << (day - 1);
            }
        }
        return bits;
    }
};

// An existing dated record whose period overlaps a proposed one.
struct EffectiveConflict {
    DomainId id;
    EffectiveDatePeriod period;
};

}  // namespace corvel::domain
