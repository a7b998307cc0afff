#include "corvel_data/tables/scope_property_tables.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/tables/configuration_analysis_tables.h"
#include "corvel_data/tables/core_workspace_tables.h"
#include "corvel_data/tables/income_stay_tables.h"

#include <optional>

namespace corvel::data::scope_property_tables {

namespace {

using namespace schema_text;

const QString portfolioIdLength = lengthCheck("portfolio_id", 36);
const QString propertyIdLength = lengthCheck("property_id", 36);
const QString displayNameLength = lengthCheck("display_name", 1, 120);
const QString notesLength = nullableMaximumLengthCheck("notes", 1000);
const QString sourceKindCheck =
    QStringLiteral("CHECK (source_kind IN ('user', 'professional', 'import'))");
const QString effectiveToCheck = QStringLiteral(
    "CHECK (effective_to IS NULL OR (length(effective_to) = 10 AND date(effective_to, '+0 days') "
    "= effective_to AND effective_to > effective_from))");

// An unarchived property of the row's portfolio with id `idExpression`.
QString livePropertyExists(const QString& idExpression) {
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM properties p WHERE p.id = %1 AND p.portfolio_id = "
               "NEW.portfolio_id AND p.archived_at IS NULL)")
        .arg(idExpression);
}

// Insert rule of the effective-dated tables: the property must be a live property of the row's
// portfolio, and the new period may not overlap any row of the same property (archived rows
// included; periods that only touch do not overlap).
SchemaStatement intervalValidateInsertTrigger(const QString& table, const QString& targetCode,
                                              const QString& overlapCode) {
    const QString name = table + QStringLiteral("_validate_insert");
    const QString body =
        abortCheck(QStringLiteral("NOT ") + livePropertyExists(QStringLiteral("NEW.property_id")),
                   targetCode) +
        u' ' +
        abortCheck(QStringLiteral("EXISTS (SELECT 1 FROM %1 e WHERE e.portfolio_id = "
                                  "NEW.portfolio_id AND e.property_id = NEW.property_id AND "
                                  "e.effective_from < ifnull(NEW.effective_to, '9999-12-31') AND "
                                  "NEW.effective_from < ifnull(e.effective_to, '9999-12-31'))")
                       .arg(table),
                   overlapCode);
    return {name, table,
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN %3 END")
                .arg(name, table, body)};
}

// Ranges of Unicode scalar values, inclusive.
const QList<ScalarRange> unsafeRanges{
    {0, 8},           {10, 31},         {127, 159},     {173, 173},       {847, 847},
    {1564, 1564},     {4447, 4448},     {6068, 6069},   {6158, 6158},     {8203, 8204},
    {8206, 8207},     {8232, 8238},     {8288, 8303},   {10240, 10240},   {12644, 12644},
    {65279, 65279},   {65440, 65440},   {65520, 65532}, {113824, 113827}, {119155, 119162},
    {917504, 917759}, {918000, 921599},
};

const QList<ScalarRange> whitespaceRanges{
    {9, 9},       {32, 32},     {160, 160},   {5760, 5760},
    {8192, 8202}, {8239, 8239}, {8287, 8287}, {12288, 12288},
};

const QList<ScalarRange> variationRanges{
    {6155, 6157},
    {6159, 6159},
    {65024, 65039},
    {917760, 917999},
};

// General_Category Mn, Mc and Me of Unicode 15.0, as maximal ranges. Fixed here rather than
// asked of the ICU in use, because the trigger text is part of the schema fingerprint.
const QList<ScalarRange> markRanges{
    {768, 879},       {1155, 1161},     {1425, 1469},     {1471, 1471},     {1473, 1474},
    {1476, 1477},     {1479, 1479},     {1552, 1562},     {1611, 1631},     {1648, 1648},
    {1750, 1756},     {1759, 1764},     {1767, 1768},     {1770, 1773},     {1809, 1809},
    {1840, 1866},     {1958, 1968},     {2027, 2035},     {2045, 2045},     {2070, 2073},
    {2075, 2083},     {2085, 2087},     {2089, 2093},     {2137, 2139},     {2200, 2207},
    {2250, 2273},     {2275, 2307},     {2362, 2364},     {2366, 2383},     {2385, 2391},
    {2402, 2403},     {2433, 2435},     {2492, 2492},     {2494, 2500},     {2503, 2504},
    {2507, 2509},     {2519, 2519},     {2530, 2531},     {2558, 2558},     {2561, 2563},
    {2620, 2620},     {2622, 2626},     {2631, 2632},     {2635, 2637},     {2641, 2641},
    {2672, 2673},     {2677, 2677},     {2689, 2691},     {2748, 2748},     {2750, 2757},
    {2759, 2761},     {2763, 2765},     {2786, 2787},     {2810, 2815},     {2817, 2819},
    {2876, 2876},     {2878, 2884},     {2887, 2888},     {2891, 2893},     {2901, 2903},
    {2914, 2915},     {2946, 2946},     {3006, 3010},     {3014, 3016},     {3018, 3021},
    {3031, 3031},     {3072, 3076},     {3132, 3132},     {3134, 3140},     {3142, 3144},
    {3146, 3149},     {3157, 3158},     {3170, 3171},     {3201, 3203},     {3260, 3260},
    {3262, 3268},     {3270, 3272},     {3274, 3277},     {3285, 3286},     {3298, 3299},
    {3315, 3315},     {3328, 3331},     {3387, 3388},     {3390, 3396},     {3398, 3400},
    {3402, 3405},     {3415, 3415},     {3426, 3427},     {3457, 3459},     {3530, 3530},
    {3535, 3540},     {3542, 3542},     {3544, 3551},     {3570, 3571},     {3633, 3633},
    {3636, 3642},     {3655, 3662},     {3761, 3761},     {3764, 3772},     {3784, 3790},
    {3864, 3865},     {3893, 3893},     {3895, 3895},     {3897, 3897},     {3902, 3903},
    {3953, 3972},     {3974, 3975},     {3981, 3991},     {3993, 4028},     {4038, 4038},
    {4139, 4158},     {4182, 4185},     {4190, 4192},     {4194, 4196},     {4199, 4205},
    {4209, 4212},     {4226, 4237},     {4239, 4239},     {4250, 4253},     {4957, 4959},
    {5906, 5909},     {5938, 5940},     {5970, 5971},     {6002, 6003},     {6068, 6099},
    {6109, 6109},     {6155, 6157},     {6159, 6159},     {6277, 6278},     {6313, 6313},
    {6432, 6443},     {6448, 6459},     {6679, 6683},     {6741, 6750},     {6752, 6780},
    {6783, 6783},     {6832, 6862},     {6912, 6916},     {6964, 6980},     {7019, 7027},
    {7040, 7042},     {7073, 7085},     {7142, 7155},     {7204, 7223},     {7376, 7378},
    {7380, 7400},     {7405, 7405},     {7412, 7412},     {7415, 7417},     {7616, 7679},
    {8400, 8432},     {11503, 11505},   {11647, 11647},   {11744, 11775},   {12330, 12335},
    {12441, 12442},   {42607, 42610},   {42612, 42621},   {42654, 42655},   {42736, 42737},
    {43010, 43010},   {43014, 43014},   {43019, 43019},   {43043, 43047},   {43052, 43052},
    {43136, 43137},   {43188, 43205},   {43232, 43249},   {43263, 43263},   {43302, 43309},
    {43335, 43347},   {43392, 43395},   {43443, 43456},   {43493, 43493},   {43561, 43574},
    {43587, 43587},   {43596, 43597},   {43643, 43645},   {43696, 43696},   {43698, 43700},
    {43703, 43704},   {43710, 43711},   {43713, 43713},   {43755, 43759},   {43765, 43766},
    {44003, 44010},   {44012, 44013},   {64286, 64286},   {65024, 65039},   {65056, 65071},
    {66045, 66045},   {66272, 66272},   {66422, 66426},   {68097, 68099},   {68101, 68102},
    {68108, 68111},   {68152, 68154},   {68159, 68159},   {68325, 68326},   {68900, 68903},
    {69291, 69292},   {69373, 69375},   {69446, 69456},   {69506, 69509},   {69632, 69634},
    {69688, 69702},   {69744, 69744},   {69747, 69748},   {69759, 69762},   {69808, 69818},
    {69826, 69826},   {69888, 69890},   {69927, 69940},   {69957, 69958},   {70003, 70003},
    {70016, 70018},   {70067, 70080},   {70089, 70092},   {70094, 70095},   {70188, 70199},
    {70206, 70206},   {70209, 70209},   {70367, 70378},   {70400, 70403},   {70459, 70460},
    {70462, 70468},   {70471, 70472},   {70475, 70477},   {70487, 70487},   {70498, 70499},
    {70502, 70508},   {70512, 70516},   {70709, 70726},   {70750, 70750},   {70832, 70851},
    {71087, 71093},   {71096, 71104},   {71132, 71133},   {71216, 71232},   {71339, 71351},
    {71453, 71467},   {71724, 71738},   {71984, 71989},   {71991, 71992},   {71995, 71998},
    {72000, 72000},   {72002, 72003},   {72145, 72151},   {72154, 72160},   {72164, 72164},
    {72193, 72202},   {72243, 72249},   {72251, 72254},   {72263, 72263},   {72273, 72283},
    {72330, 72345},   {72751, 72758},   {72760, 72767},   {72850, 72871},   {72873, 72886},
    {73009, 73014},   {73018, 73018},   {73020, 73021},   {73023, 73029},   {73031, 73031},
    {73098, 73102},   {73104, 73105},   {73107, 73111},   {73459, 73462},   {73472, 73473},
    {73475, 73475},   {73524, 73530},   {73534, 73538},   {78912, 78912},   {78919, 78933},
    {92912, 92916},   {92976, 92982},   {94031, 94031},   {94033, 94087},   {94095, 94098},
    {94180, 94180},   {94192, 94193},   {113821, 113822}, {118528, 118573}, {118576, 118598},
    {119141, 119145}, {119149, 119154}, {119163, 119170}, {119173, 119179}, {119210, 119213},
    {119362, 119364}, {121344, 121398}, {121403, 121452}, {121461, 121461}, {121476, 121476},
    {121499, 121503}, {121505, 121519}, {122880, 122886}, {122888, 122904}, {122907, 122913},
    {122915, 122916}, {122918, 122922}, {123023, 123023}, {123184, 123190}, {123566, 123566},
    {123628, 123631}, {124140, 124143}, {125136, 125142}, {125252, 125258}, {917760, 917999},
};

const QList<ScalarRange> emojiBaseRanges{
    {169, 169},     {174, 174},     {8252, 8252},   {8265, 8265},   {8482, 8482},
    {8505, 8505},   {8596, 8601},   {8617, 8618},   {8986, 8987},   {9000, 9000},
    {9096, 9096},   {9167, 9167},   {9193, 9203},   {9208, 9210},   {9410, 9410},
    {9642, 9643},   {9654, 9654},   {9664, 9664},   {9723, 9726},   {9728, 10175},
    {10548, 10549}, {11013, 11015}, {11035, 11036}, {11088, 11088}, {11093, 11093},
    {12336, 12336}, {12349, 12349}, {12951, 12951}, {12953, 12953}, {126976, 129791},
};

QString labelValidateTrigger(const QString& name, const QString& timing) {
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1 %2 ON property_listing_platforms WHEN %3 BEGIN "
               "SELECT RAISE(ABORT, 'property_listing_platform_label_invalid'); END")
        .arg(name, timing, propertyListingPlatformInvalidLabelExpression());
}

// The byte test of an identifier: 36 ASCII bytes whose 32 non-dash characters are lower-case
// hexadecimal digits.
QString identifierBytesPass(const QString& column) {
    return QStringLiteral(
               "(length(hex(%1)) = 72 AND length(replace(%1, '-', '')) = 32 AND replace(%1, "
               "'-', '') NOT GLOB '*[^0-9a-f]*')")
        .arg(column);
}

}  // namespace

const TableDescriptor& propertyScopeRows() {
    static const TableDescriptor table(
        QStringLiteral("properties"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("display_name", "TEXT"),
            notNull("currency_code", "TEXT"),
            notNull("time_zone_id", "TEXT"),
            nullable("source_listing_key", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            displayNameLength,
            currencyCheck("currency_code"),
            lengthCheck("time_zone_id", 3, 64),
            nullableLengthCheck("source_listing_key", 1, 120),
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& propertyGroupScopeRows() {
    static const TableDescriptor table(
        QStringLiteral("property_groups"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("display_name", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            displayNameLength,
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& propertyGroupMembershipScopeRows() {
    static const TableDescriptor table(
        QStringLiteral("property_group_memberships"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("property_group_id", "TEXT", references("property_groups")),
            notNull("property_id", "TEXT", references("properties")),
            notNull("effective_from", "TEXT"),
            nullable("effective_to", "TEXT"),
            notNull("created_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            instantCheck("effective_from"),
            schema_text::check(
                QStringLiteral("effective_to IS NULL OR (%1 AND %2 > %3)")
                    .arg(schema_text::instantRule(QStringLiteral("effective_to")),
                         schema_text::instantOrderKey(QStringLiteral("effective_to")),
                         schema_text::instantOrderKey(QStringLiteral("effective_from")))),
            instantCheck("created_at"),
        });
    return table;
}

const TableDescriptor& activeScopePreferenceRows() {
    static const TableDescriptor table(
        QStringLiteral("active_scope_preferences"),
        {
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("scope_kind", "TEXT"),
            nullable("target_id", "TEXT"),
            notNull("selected_property_ids_json", "TEXT"),
            nullable("default_dashboard_id", "TEXT"),
            nullable("fallback_reason", "TEXT"),
            notNull("updated_at", "TEXT"),
        },
        {QStringLiteral("portfolio_id")},
        {
            portfolioIdLength,
            QStringLiteral("CHECK (scope_kind IN ('portfolio', 'propertyGroup', 'property', "
                           "'selectedProperties'))"),
            nullableLengthCheck("target_id", 36),
            lengthCheck("selected_property_ids_json", 2, 4096),
            nullableLengthCheck("default_dashboard_id", 36),
            QStringLiteral("CHECK (fallback_reason IS NULL OR fallback_reason IN "
                           "('missingTarget', 'archivedTarget', 'emptySelection', "
                           "'invalidDescriptor'))"),
            instantCheck("updated_at"),
            QStringLiteral(
                "CHECK ((scope_kind = 'portfolio' AND target_id IS NULL AND "
                "selected_property_ids_json = '[]') OR (scope_kind IN ('propertyGroup', "
                "'property') AND target_id IS NOT NULL AND selected_property_ids_json = '[]') OR "
                "(scope_kind = 'selectedProperties' AND target_id IS NULL AND "
                "selected_property_ids_json <> '[]'))"),
        });
    return table;
}

const TableDescriptor& propertyUseProfileRows() {
    static const TableDescriptor table(
        QStringLiteral("property_use_profiles"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("property_id", "TEXT", references("properties")),
            notNull("total_area_milliunits", "INTEGER"),
            notNull("rental_area_milliunits", "INTEGER"),
            notNull("area_unit", "TEXT"),
            boolean("dedicated_rental"),
            nullable("optional_percentage_basis_points", "INTEGER"),
            nullable("percentage_provenance", "TEXT"),
            nullable("notes", "TEXT"),
            notNull("source_kind", "TEXT"),
            notNull("effective_from", "TEXT"),
            nullable("effective_to", "TEXT"),
            notNull("created_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            propertyIdLength,
            QStringLiteral("CHECK (total_area_milliunits >= 0)"),
            QStringLiteral("CHECK (rental_area_milliunits >= 0 AND rental_area_milliunits <= "
                           "total_area_milliunits)"),
            QStringLiteral("CHECK (area_unit IN ('squareFeet', 'squareMeters'))"),
            QStringLiteral("CHECK (optional_percentage_basis_points IS NULL OR "
                           "optional_percentage_basis_points BETWEEN 0 AND 10000)"),
            QStringLiteral(
                "CHECK ((optional_percentage_basis_points IS NULL AND "
                "percentage_provenance IS NULL) OR (optional_percentage_basis_points IS "
                "NOT NULL AND percentage_provenance IN ('userCustom', 'professional')))"),
            notesLength,
            sourceKindCheck,
            dateCheck("effective_from"),
            effectiveToCheck,
            instantCheck("created_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& weekendConfigurationRows() {
    static const TableDescriptor table(
        QStringLiteral("weekend_configurations"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("property_id", "TEXT", references("properties")),
            notNull("weekend_days_mask", "INTEGER"),
            nullable("notes", "TEXT"),
            notNull("source_kind", "TEXT"),
            notNull("effective_from", "TEXT"),
            nullable("effective_to", "TEXT"),
            notNull("created_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            domainIdCheck("id"),
            portfolioIdLength,
            propertyIdLength,
            QStringLiteral("CHECK (weekend_days_mask BETWEEN 1 AND 127)"),
            notesLength,
            sourceKindCheck,
            dateCheck("effective_from"),
            effectiveToCheck,
            instantCheck("created_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& propertyListingPlatformRows() {
    static const TableDescriptor table = [] {
        QStringList controlCharacters;
        for (int code = 0; code <= 31; ++code) {
            controlCharacters << QStringLiteral("instr(display_label, char(%1)) = 0").arg(code);
        }
        controlCharacters << QStringLiteral("instr(display_label, char(127)) = 0");
        return TableDescriptor(
            QStringLiteral("property_listing_platforms"),
            {
                notNull("id", "TEXT"),
                notNull("portfolio_id", "TEXT", references("portfolios")),
                notNull("property_id", "TEXT", references("properties")),
                notNull("platform_key", "TEXT"),
                notNull("display_label", "TEXT"),
                boolean("is_custom"),
                notNull("version", "INTEGER"),
                notNull("created_at", "TEXT"),
                notNull("updated_at", "TEXT"),
                nullable("archived_at", "TEXT"),
            },
            {QStringLiteral("id")},
            {
                domainIdCheck("id"),
                domainIdCheck("portfolio_id"),
                domainIdCheck("property_id"),
                QStringLiteral(
                    "CHECK ((is_custom = 0 AND platform_key IN ('airbnb', 'vrbo', 'booking_com', "
                    "'direct_booking')) OR (is_custom = 1 AND length(platform_key) = 43 AND "
                    "substr(platform_key, 1, 7) = 'custom:' AND substr(platform_key, 8, 36) = "
                    "lower(substr(platform_key, 8, 36)) AND substr(platform_key, 16, 1) = '-' AND "
                    "substr(platform_key, 21, 1) = '-' AND substr(platform_key, 22, 1) = '7' AND "
                    "substr(platform_key, 26, 1) = '-' AND substr(platform_key, 31, 1) = '-' AND "
                    "substr(platform_key, 27, 1) IN ('8', '9', 'a', 'b')))"),
                QStringLiteral("CHECK (display_label = trim(display_label) AND "
                               "length(display_label) BETWEEN 1 AND 80 AND instr(display_label, "
                               "'  ') = 0)"),
                QStringLiteral("CHECK (") + controlCharacters.join(QStringLiteral(" AND ")) + u')',
                QStringLiteral("CHECK (version >= 1)"),
                instantCheck("created_at"),
                instantCheck("updated_at"),
                nullableInstantCheck("archived_at"),
                QStringLiteral("FOREIGN KEY (portfolio_id, property_id) REFERENCES "
                               "properties(portfolio_id, id) ON DELETE RESTRICT"),
            });
    }();
    return table;
}

const QList<SchemaStatement>& scopeIndexes() {
    static const QList<SchemaStatement> indexes{
        index("properties_active_by_portfolio", "properties",
              "CREATE INDEX properties_active_by_portfolio ON properties (portfolio_id, "
              "archived_at)"),
        index("properties_source_listing_identity", "properties",
              "CREATE UNIQUE INDEX properties_source_listing_identity ON properties (portfolio_id, "
              "source_listing_key) WHERE source_listing_key IS NOT NULL"),
        index("properties_portfolio_identity", "properties",
              "CREATE UNIQUE INDEX properties_portfolio_identity ON properties (portfolio_id, id)"),
        index("property_groups_active_by_portfolio", "property_groups",
              "CREATE INDEX property_groups_active_by_portfolio ON property_groups (portfolio_id, "
              "archived_at)"),
        index("property_groups_portfolio_identity", "property_groups",
              "CREATE UNIQUE INDEX property_groups_portfolio_identity ON property_groups "
              "(portfolio_id, id)"),
        index("property_group_memberships_one_current", "property_group_memberships",
              "CREATE UNIQUE INDEX property_group_memberships_one_current ON "
              "property_group_memberships (property_group_id, property_id) WHERE effective_to IS "
              "NULL"),
        index("property_group_memberships_group_history", "property_group_memberships",
              "CREATE INDEX property_group_memberships_group_history ON "
              "property_group_memberships (property_group_id, effective_from, effective_to)"),
        index("property_group_memberships_property_history", "property_group_memberships",
              "CREATE INDEX property_group_memberships_property_history ON "
              "property_group_memberships (property_id, effective_from, effective_to)"),
    };
    return indexes;
}

const QList<SchemaStatement>& declaredIndexes() {
    static const QList<SchemaStatement> indexes = [] {
        QList<SchemaStatement> all = scopeIndexes();
        all << index("property_use_profiles_property_effective", "property_use_profiles",
                     "CREATE INDEX property_use_profiles_property_effective ON "
                     "property_use_profiles (property_id, effective_from, effective_to)")
            << index("weekend_configurations_property_effective", "weekend_configurations",
                     "CREATE INDEX weekend_configurations_property_effective ON "
                     "weekend_configurations (property_id, effective_from, effective_to)");
        for (const SchemaStatement& platformIndex : propertyListingPlatformIndexes()) {
            all << SchemaStatement{
                platformIndex.name, platformIndex.table,
                QString(platformIndex.sql).replace(QStringLiteral(" IF NOT EXISTS"), QString())};
        }
        return all;
    }();
    return indexes;
}

SchemaStatement propertyGroupsRejectDeleteTrigger() {
    return alwaysAbortTrigger(QStringLiteral("property_groups_reject_delete"),
                              QStringLiteral("DELETE"), QStringLiteral("property_groups"),
                              QStringLiteral("group_archive_required"));
}

const QList<SchemaStatement>& scopeTriggers() {
    static const QList<SchemaStatement> triggers{
        {QStringLiteral("property_group_memberships_validate_insert"),
         QStringLiteral("property_group_memberships"),
         QStringLiteral(
             "CREATE TRIGGER property_group_memberships_validate_insert BEFORE INSERT ON "
             "property_group_memberships BEGIN ") +
             abortCheck(QStringLiteral("NOT ") +
                            livePropertyExists(QStringLiteral("NEW.property_id")) +
                            QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM property_groups g WHERE "
                                           "g.id = NEW.property_group_id AND g.portfolio_id = "
                                           "NEW.portfolio_id AND g.archived_at IS NULL)"),
                        QStringLiteral("membership_target_invalid")) +
             QStringLiteral(" END")},
        conditionalAbortTrigger(
            QStringLiteral("property_group_memberships_immutable_history"),
            QStringLiteral("BEFORE UPDATE"), QStringLiteral("property_group_memberships"),
            QStringLiteral("OLD.effective_to IS NOT NULL OR NEW.id <> OLD.id OR NEW.portfolio_id "
                           "<> OLD.portfolio_id OR NEW.property_group_id <> OLD.property_group_id "
                           "OR NEW.property_id <> OLD.property_id OR NEW.effective_from <> "
                           "OLD.effective_from OR NEW.created_at <> OLD.created_at OR "
                           "NEW.effective_to IS NULL"),
            QStringLiteral("membership_history_immutable")),
        alwaysAbortTrigger(QStringLiteral("property_group_memberships_reject_delete"),
                           QStringLiteral("DELETE"), QStringLiteral("property_group_memberships"),
                           QStringLiteral("membership_history_immutable")),
        alwaysAbortTrigger(QStringLiteral("properties_reject_delete"), QStringLiteral("DELETE"),
                           QStringLiteral("properties"),
                           QStringLiteral("property_archive_required")),
        propertyGroupsRejectDeleteTrigger(),
    };
    return triggers;
}

SchemaStatement effectiveHistoryProtectionTrigger(const QStringList& columns,
                                                  const QString& table) {
    QStringList terms;
    for (const QString& column : columns) {
        terms << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(column);
    }
    terms << QStringLiteral(
                 "(OLD.effective_to IS NOT NULL AND NEW.effective_to IS NOT "
                 "OLD.effective_to)")
          << QStringLiteral(
                 "(NEW.effective_to IS NOT NULL AND NEW.effective_to <= "
                 "OLD.effective_from)")
          << QStringLiteral(
                 "(OLD.archived_at IS NOT NULL AND NEW.archived_at IS NOT "
                 "OLD.archived_at)");
    return conditionalAbortTrigger(
        table + QStringLiteral("_immutable_history"), QStringLiteral("BEFORE UPDATE"), table,
        terms.join(QStringLiteral(" OR ")), table + QStringLiteral("_history_immutable"));
}

SchemaStatement effectiveRejectDeleteTrigger(const QString& table) {
    return alwaysAbortTrigger(table + QStringLiteral("_reject_delete"), QStringLiteral("DELETE"),
                              table, table + QStringLiteral("_archive_required"));
}

const QList<SchemaStatement>& effectiveConfigurationIndexes() {
    static const QList<SchemaStatement> indexes = [] {
        QList<SchemaStatement> all = declaredIndexes().mid(8, 2);
        all << configuration_analysis_tables::effectiveConfigurationIndexes();
        return all;
    }();
    return indexes;
}

const QList<SchemaStatement>& effectiveConfigurationTriggers() {
    namespace config = configuration_analysis_tables;
    static const QList<SchemaStatement> triggers{
        intervalValidateInsertTrigger(QStringLiteral("property_use_profiles"),
                                      QStringLiteral("property_use_target_invalid"),
                                      QStringLiteral("property_use_interval_overlap")),
        intervalValidateInsertTrigger(QStringLiteral("weekend_configurations"),
                                      QStringLiteral("weekend_target_invalid"),
                                      QStringLiteral("weekend_interval_overlap")),
        config::dateTagAssignmentsValidateInsertTrigger(),
        config::localMetricTargetsValidateInsertFirstTrigger(),
        effectiveHistoryProtectionTrigger(
            {"id", "portfolio_id", "property_id", "total_area_milliunits", "rental_area_milliunits",
             "area_unit", "dedicated_rental", "optional_percentage_basis_points",
             "percentage_provenance", "notes", "source_kind", "effective_from", "created_at"},
            QStringLiteral("property_use_profiles")),
        effectiveHistoryProtectionTrigger({"id", "portfolio_id", "property_id", "weekend_days_mask",
                                           "notes", "source_kind", "effective_from", "created_at"},
                                          QStringLiteral("weekend_configurations")),
        config::localMetricTargetsImmutableHistoryFirstTrigger(),
        config::dateTagsImmutableHistoryFirstTrigger(),
        config::dateTagAssignmentsImmutableHistoryTrigger(),
        effectiveRejectDeleteTrigger(QStringLiteral("property_use_profiles")),
        effectiveRejectDeleteTrigger(QStringLiteral("weekend_configurations")),
        effectiveRejectDeleteTrigger(QStringLiteral("date_tags")),
        effectiveRejectDeleteTrigger(QStringLiteral("date_tag_assignments")),
        effectiveRejectDeleteTrigger(QStringLiteral("local_metric_targets")),
    };
    return triggers;
}

const QList<SchemaStatement>& repositoryContractTables() {
    static const QString updatedAtCheck = instantCheck("updated_at");
    static const QList<SchemaStatement> tables{
        {QStringLiteral("property_lifecycle_extensions"),
         QStringLiteral("property_lifecycle_extensions"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS property_lifecycle_extensions (property_id TEXT NOT NULL "
             "PRIMARY KEY REFERENCES properties(id) ON DELETE CASCADE, portfolio_id TEXT NOT NULL "
             "REFERENCES portfolios(id) ON DELETE RESTRICT, nickname TEXT NULL, partial_location "
             "TEXT NULL, active_from TEXT NULL, active_to TEXT NULL, notes TEXT NULL, "
             "display_order INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 1, "
             "updated_at TEXT NOT NULL, CHECK (nickname IS NULL OR length(nickname) BETWEEN 1 "
             "AND 80), CHECK (partial_location IS NULL OR length(partial_location) BETWEEN 1 AND "
             "240), CHECK (active_from IS NULL OR date(active_from) = active_from), CHECK "
             "(active_to IS NULL OR date(active_to) = active_to), CHECK (active_from IS NULL OR "
             "active_to IS NULL OR active_to >= active_from), CHECK (notes IS NULL OR "
             "length(notes) <= 2000), CHECK (display_order >= 0 AND version >= 1), ") +
             updatedAtCheck + u')'},
        {QStringLiteral("property_group_lifecycle_extensions"),
         QStringLiteral("property_group_lifecycle_extensions"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS property_group_lifecycle_extensions (property_group_id "
             "TEXT NOT NULL PRIMARY KEY REFERENCES property_groups(id) ON DELETE CASCADE, "
             "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, "
             "display_order INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 1, "
             "updated_at TEXT NOT NULL, CHECK (display_order >= 0 AND version >= 1), ") +
             updatedAtCheck + u')'},
        {QStringLiteral("membership_order_extensions"),
         QStringLiteral("membership_order_extensions"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS membership_order_extensions (membership_id TEXT NOT NULL "
             "PRIMARY KEY REFERENCES property_group_memberships(id) ON DELETE CASCADE, "
             "portfolio_id TEXT NOT NULL REFERENCES portfolios(id) ON DELETE RESTRICT, "
             "member_order INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 1, "
             "updated_at TEXT NOT NULL, CHECK (member_order >= 0 AND version >= 1), ") +
             updatedAtCheck + u')'},
        {QStringLiteral("scope_preference_extensions"),
         QStringLiteral("scope_preference_extensions"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS scope_preference_extensions (portfolio_id TEXT NOT NULL "
             "PRIMARY KEY REFERENCES portfolios(id) ON DELETE CASCADE, recent_scope_refs_json "
             "TEXT NOT NULL DEFAULT '[]', version INTEGER NOT NULL DEFAULT 1, updated_at TEXT NOT "
             "NULL, CHECK (json_valid(recent_scope_refs_json) AND "
             "json_type(recent_scope_refs_json) "
             "= 'array' AND json_array_length(recent_scope_refs_json) <= 20 AND "
             "length(recent_scope_refs_json) <= 4096), CHECK (version >= 1), ") +
             updatedAtCheck + u')'},
        income_stay_tables::stayRecordExtensionsFirstTable(),
        income_stay_tables::incomeRecordExtensionsFirstTable(),
        {QStringLiteral("property_cover_associations"),
         QStringLiteral("property_cover_associations"),
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS property_cover_associations (property_id TEXT NOT NULL "
             "PRIMARY KEY REFERENCES properties(id) ON DELETE CASCADE, portfolio_id TEXT NOT NULL "
             "REFERENCES portfolios(id) ON DELETE RESTRICT, attachment_id TEXT NOT NULL "
             "REFERENCES attachment_metadata(id) ON DELETE RESTRICT, display_label TEXT NULL, "
             "version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT "
             "NULL, CHECK (length(property_id) = 36 AND length(portfolio_id) = 36 AND "
             "length(attachment_id) = 36), CHECK (display_label IS NULL OR length(display_label) "
             "BETWEEN 1 AND 120), CHECK (version >= 1), ") +
             schema_text::instantCheck(
                 {QStringLiteral("created_at"), QStringLiteral("updated_at")}) +
             u')'},
    };
    return tables;
}

const QList<SchemaStatement>& repositoryContractIndexes() {
    static const QList<SchemaStatement> indexes{
        index("property_cover_associations_attachment", "property_cover_associations",
              "CREATE INDEX IF NOT EXISTS property_cover_associations_attachment ON "
              "property_cover_associations (portfolio_id, attachment_id)"),
        index("properties_repository_list", "properties",
              "CREATE INDEX IF NOT EXISTS properties_repository_list ON properties (portfolio_id, "
              "archived_at, display_name, id)"),
        index("property_groups_repository_list", "property_groups",
              "CREATE INDEX IF NOT EXISTS property_groups_repository_list ON property_groups "
              "(portfolio_id, archived_at, display_name, id)"),
        index("income_repository_projection", "income_transactions",
              "CREATE INDEX IF NOT EXISTS income_repository_projection ON income_transactions "
              "(portfolio_id, transaction_date DESC, id DESC)"),
        index("expense_repository_projection", "expenses",
              "CREATE INDEX IF NOT EXISTS expense_repository_projection ON expenses "
              "(portfolio_id, expense_date DESC, id DESC)"),
        index("audit_repository_history", "audit_events",
              core_workspace_tables::auditRepositoryHistoryIndex),
        index("attachment_repository_integrity", "attachment_metadata",
              "CREATE INDEX IF NOT EXISTS attachment_repository_integrity ON attachment_metadata "
              "(portfolio_id, updated_at DESC, id DESC)"),
        index("import_repository_history", "import_batches",
              "CREATE INDEX IF NOT EXISTS import_repository_history ON import_batches "
              "(portfolio_id, created_at DESC, id DESC)"),
        index("document_repository_review", "document_extraction_jobs",
              "CREATE INDEX IF NOT EXISTS document_repository_review ON document_extraction_jobs "
              "(portfolio_id, status, updated_at DESC, id DESC)"),
    };
    return indexes;
}

const QList<SchemaStatement>& repositoryContractTriggers() {
    static const QList<SchemaStatement> triggers = [] {
        // The property and the attachment may be archived; they only have to belong to the
        // row's portfolio.
        const QString coverMismatch = QStringLiteral(
            "NOT EXISTS (SELECT 1 FROM properties p WHERE p.id = NEW.property_id AND "
            "p.portfolio_id = NEW.portfolio_id) OR NOT EXISTS (SELECT 1 FROM attachment_metadata "
            "a WHERE a.id = NEW.attachment_id AND a.portfolio_id = NEW.portfolio_id)");
        const QString code = QStringLiteral("property_cover_portfolio_mismatch");
        QList<SchemaStatement> all{
            ifNotExists(conditionalAbortTrigger(
                QStringLiteral("property_cover_validate_insert"), QStringLiteral("BEFORE INSERT"),
                QStringLiteral("property_cover_associations"), coverMismatch, code)),
            ifNotExists(conditionalAbortTrigger(
                QStringLiteral("property_cover_validate_update"), QStringLiteral("BEFORE UPDATE"),
                QStringLiteral("property_cover_associations"), coverMismatch, code)),
        };
        all << ifNotExists(income_stay_tables::incomeAdjustmentValidateInsertTrigger())
            << ifNotExists(income_stay_tables::incomeAdjustmentValidateUpdateTrigger());
        return all;
    }();
    return triggers;
}

QString propertyGroupNotesColumnDefinition() {
    return QStringLiteral(
        "notes TEXT NULL CHECK (notes IS NULL OR (length(notes) BETWEEN 1 AND 2000 AND notes = "
        "trim(notes)))");
}

const QList<SchemaStatement>& propertyListingPlatformIndexes() {
    static const QList<SchemaStatement> indexes{
        index("property_listing_platforms_current_list", "property_listing_platforms",
              "CREATE INDEX IF NOT EXISTS property_listing_platforms_current_list ON "
              "property_listing_platforms (portfolio_id, property_id, archived_at, display_label, "
              "id)"),
        index("property_listing_platforms_one_current_key", "property_listing_platforms",
              "CREATE UNIQUE INDEX IF NOT EXISTS property_listing_platforms_one_current_key ON "
              "property_listing_platforms (property_id, platform_key) WHERE archived_at IS NULL"),
        index("property_listing_platforms_one_current_custom_label", "property_listing_platforms",
              "CREATE UNIQUE INDEX IF NOT EXISTS "
              "property_listing_platforms_one_current_custom_label ON property_listing_platforms "
              "(property_id, lower(display_label)) WHERE archived_at IS NULL AND is_custom = 1"),
    };
    return indexes;
}

const QList<SchemaStatement>& propertyListingPlatformTriggers() {
    static const QList<SchemaStatement> triggers = [] {
        const QString table = QStringLiteral("property_listing_platforms");
        const QString customKey = QStringLiteral("substr(NEW.platform_key, 8, 36)");
        const QString identityInvalid =
            QStringLiteral(
                "NOT %1 OR NOT %2 OR NOT %3 OR (NEW.is_custom = 1 AND NOT "
                "(length(hex(NEW.platform_key)) = 86 AND length(replace(%4, '-', '')) "
                "= 32 AND replace(%4, '-', '') NOT GLOB '*[^0-9a-f]*'))")
                .arg(identifierBytesPass(QStringLiteral("NEW.id")),
                     identifierBytesPass(QStringLiteral("NEW.portfolio_id")),
                     identifierBytesPass(QStringLiteral("NEW.property_id")), customKey);
        return QList<SchemaStatement>{
            ifNotExists(conditionalAbortTrigger(
                QStringLiteral("property_listing_platforms_validate_insert"),
                QStringLiteral("BEFORE INSERT"), table, identityInvalid,
                QStringLiteral("property_listing_platform_identity_invalid"))),
            {QStringLiteral("property_listing_platforms_label_validate_insert"), table,
             labelValidateTrigger(
                 QStringLiteral("property_listing_platforms_label_validate_insert"),
                 QStringLiteral("BEFORE INSERT"))},
            {QStringLiteral("property_listing_platforms_label_validate_update"), table,
             labelValidateTrigger(
                 QStringLiteral("property_listing_platforms_label_validate_update"),
                 QStringLiteral("BEFORE UPDATE OF display_label"))},
            ifNotExists(conditionalAbortTrigger(
                QStringLiteral("property_listing_platforms_immutable_identity"),
                QStringLiteral("BEFORE UPDATE"), table,
                QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                               "NEW.property_id <> OLD.property_id OR NEW.platform_key <> "
                               "OLD.platform_key OR NEW.is_custom <> OLD.is_custom OR "
                               "NEW.created_at <> OLD.created_at OR NEW.version <> OLD.version + "
                               "1"),
                QStringLiteral("property_listing_platform_identity_immutable"))),
            ifNotExists(
                alwaysAbortTrigger(QStringLiteral("property_listing_platforms_reject_delete"),
                                   QStringLiteral("DELETE"), table,
                                   QStringLiteral("property_listing_platform_archive_required"))),
        };
    }();
    return triggers;
}

QString propertyListingPlatformRangePredicate(const QList<ScalarRange>& ranges) {
    QStringList terms;
    terms.reserve(ranges.size());
    for (const auto& [first, last] : ranges) {
        terms << (first == last
                      ? QStringLiteral("(scalar = %1)").arg(first)
                      : QStringLiteral("(scalar BETWEEN %1 AND %2)").arg(first).arg(last));
    }
    return terms.join(QStringLiteral(" OR "));
}

const QList<ScalarRange>& labelUnsafeRanges() {
    return unsafeRanges;
}
const QList<ScalarRange>& labelWhitespaceRanges() {
    return whitespaceRanges;
}
const QList<ScalarRange>& labelVariationRanges() {
    return variationRanges;
}
const QList<ScalarRange>& labelMarkRanges() {
    return markRanges;
}
const QList<ScalarRange>& labelEmojiBaseRanges() {
    return emojiBaseRanges;
}

QString propertyListingPlatformInvalidLabelExpression() {
    QList<ScalarRange> whitespaceWithoutSpace;
    for (const ScalarRange& range : whitespaceRanges) {
        if (range != ScalarRange{32, 32}) {
            whitespaceWithoutSpace << range;
        }
    }
    // Reads at most 81 code points, classifies each, then walks them left to right keeping
    // what the current cluster holds; the label is refused when the walk ends invalid or
    // without anything visible.
    return QStringLiteral(
               "EXISTS (WITH RECURSIVE code_points(position, scalar) AS (SELECT 1, "
               "unicode(substr(NEW.display_label, 1, 1)) WHERE length(NEW.display_label) > 0 "
               "UNION ALL SELECT position + 1, unicode(substr(NEW.display_label, position + 1, 1)) "
               "FROM code_points WHERE position < length(NEW.display_label) AND position < 81), "
               "classified(position, kind) AS (SELECT position, CASE WHEN (%1) OR scalar BETWEEN "
               "64976 AND 65007 OR scalar % 65536 IN (65534, 65535) OR (%2) THEN 'unsafe' WHEN "
               "scalar = 32 THEN 'space' WHEN scalar = 8205 THEN 'joiner' WHEN (%3) THEN "
               "'variation' WHEN (%4) THEN 'mark' WHEN (%5) THEN 'emoji_base' ELSE 'base' END "
               "FROM code_points), scan(position, cluster_has_base, cluster_last_base_is_emoji, "
               "previous_kind, invalid, has_visible) AS (SELECT 0, 0, 0, 'start', 0, 0 UNION ALL "
               "SELECT c.position, CASE WHEN c.kind = 'space' THEN 0 WHEN c.kind IN ('base', "
               "'emoji_base') THEN 1 ELSE s.cluster_has_base END, CASE WHEN c.kind = 'space' THEN "
               "0 WHEN c.kind = 'emoji_base' THEN 1 WHEN c.kind = 'base' THEN 0 ELSE "
               "s.cluster_last_base_is_emoji END, c.kind, CASE WHEN s.invalid = 1 OR c.kind = "
               "'unsafe' OR (c.kind = 'mark' AND s.cluster_has_base = 0) OR (c.kind = 'variation' "
               "AND (s.cluster_has_base = 0 OR s.previous_kind NOT IN ('base', 'emoji_base'))) OR "
               "(c.kind = 'joiner' AND (s.cluster_has_base = 0 OR s.cluster_last_base_is_emoji = 0 "
               "OR s.previous_kind = 'joiner' OR ifnull((SELECT n.kind FROM classified n WHERE "
               "n.position = c.position + 1), 'end') <> 'emoji_base')) THEN 1 ELSE 0 END, CASE "
               "WHEN s.has_visible = 1 OR c.kind IN ('base', 'emoji_base') THEN 1 ELSE 0 END FROM "
               "scan s JOIN classified c ON c.position = s.position + 1) SELECT 1 FROM scan WHERE "
               "position = (SELECT count(*) FROM classified) AND (invalid = 1 OR has_visible = "
               "0))")
        .arg(propertyListingPlatformRangePredicate(unsafeRanges),
             propertyListingPlatformRangePredicate(whitespaceWithoutSpace),
             propertyListingPlatformRangePredicate(variationRanges),
             propertyListingPlatformRangePredicate(markRanges),
             propertyListingPlatformRangePredicate(emojiBaseRanges));
}

std::expected<void, PersistenceError> createScopeIndexes(sqlite::Connection& connection) {
    return run(connection, scopeIndexes());
}

std::expected<void, PersistenceError> createScopeTriggers(sqlite::Connection& connection) {
    return run(connection, scopeTriggers());
}

std::expected<void, PersistenceError> createEffectiveConfigurationIndexes(
    sqlite::Connection& connection) {
    return run(connection, effectiveConfigurationIndexes());
}

std::expected<void, PersistenceError> createEffectiveConfigurationTriggers(
    sqlite::Connection& connection) {
    return run(connection, effectiveConfigurationTriggers());
}

std::expected<void, PersistenceError> createEffectiveHistoryProtectionTriggers(
    sqlite::Connection& connection, const QStringList& columns, const QString& table) {
    return run(connection, effectiveHistoryProtectionTrigger(columns, table).sql);
}

std::expected<void, PersistenceError> createRepositoryContractTables(
    sqlite::Connection& connection) {
    return run(connection, repositoryContractTables());
}

std::expected<void, PersistenceError> createRepositoryContractIndexes(
    sqlite::Connection& connection) {
    return run(connection, repositoryContractIndexes());
}

std::expected<void, PersistenceError> createRepositoryContractTriggers(
    sqlite::Connection& connection) {
    return run(connection, repositoryContractTriggers());
}

std::expected<void, PersistenceError> createPropertyListingPlatformIndexes(
    sqlite::Connection& connection) {
    return run(connection, propertyListingPlatformIndexes());
}

std::expected<void, PersistenceError> createPropertyListingPlatformTriggers(
    sqlite::Connection& connection) {
    return run(connection, propertyListingPlatformTriggers());
}

}  // namespace corvel::data::scope_property_tables
