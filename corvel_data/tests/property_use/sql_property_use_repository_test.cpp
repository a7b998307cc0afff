#include "corvel_data/property_use/sql_property_use_repository.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::EffectiveDatePeriod;
using domain::LocalDate;
using domain::PropertyUseFailureKind;
using domain::PropertyUseProfileRecord;
using testing::scopeId;
using testing::scopeInstant;

LocalDate useDate(const char* text) {
    return LocalDate::parse(QString::fromLatin1(text)).value();
}

EffectiveDatePeriod usePeriod(const char* from, const char* to = nullptr) {
    return EffectiveDatePeriod(useDate(from),
                               to != nullptr ? std::optional(useDate(to)) : std::nullopt);
}

class PropertyUseRepositoryTest : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        property = listing(QStringLiteral("Harbour Loft")).id;
    }

    SqlPropertyUseRepository& uses() { return gateway->propertyUse(); }

    domain::SavePropertyUseProfileCommand command(const EffectiveDatePeriod& period,
                                                  bool replace = false) {
        return domain::SavePropertyUseProfileCommand{
            .portfolioId = portfolio,
            .propertyId = property,
            .totalAreaMilliunits = 1'000'000,
            .rentalAreaMilliunits = 400'000,
            .areaUnit = domain::AreaUnit::squareFeet,
            .dedicatedRental = false,
            .optionalPercentageBasisPoints = std::nullopt,
            .percentageProvenance = std::nullopt,
            .notes = std::nullopt,
            .sourceKind = domain::ConfigurationSourceKind::user,
            .period = period,
            .correlationId = scopeId(correlationText),
            .time = scopeInstant("2025-04-02T10:00:00.000Z"),
            .replace = replace,
        };
    }

    PropertyUseProfileRecord saved(const EffectiveDatePeriod& period, bool replace = false) {
        const auto result = uses().saveProfile(command(period, replace));
        if (!result.isSuccess()) {
            throw std::runtime_error("save: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    domain::PropertyUseLifecycleCommand archiveCommand(const DomainId& profile) {
        return {portfolio, profile, scopeId(correlationText),
                scopeInstant("2025-04-03T10:00:00.000Z")};
    }

    QStringList useAudit() {
        return query(
            "SELECT action_kind, entity_type, metadata_json FROM audit_events WHERE "
            "entity_type = 'property_use_profile' ORDER BY rowid");
    }

    static QStringList starts(const QList<PropertyUseProfileRecord>& records) {
        QStringList texts;
        for (const auto& record : records) {
            texts << record.period.start().text();
        }
        return texts;
    }

    DomainId property = scopeId(correlationText);
};

TEST_F(PropertyUseRepositoryTest, RangeAndAsOfReadsTreatPeriodsAsEndExclusive) {
    saved(usePeriod("2024-01-01", "2024-06-01"));
    saved(usePeriod("2024-06-01"));

    struct RangeCase {
        const char* from;
        const char* to;
        QStringList expected;
    };
    const RangeCase ranges[] = {
        {"2023-01-01", "2024-01-01", {}},
        {"2024-05-01", "2024-06-01", {"2024-01-01"}},
        {"2024-06-01", nullptr, {"2024-06-01"}},
        {"2023-01-01", nullptr, {"2024-01-01", "2024-06-01"}},
        {"2030-01-01", "2030-01-02", {"2024-06-01"}},
    };
    for (const RangeCase& range : ranges) {
        const auto read =
            uses().profilesInRange(portfolio, property, usePeriod(range.from, range.to));
        ASSERT_TRUE(read.isSuccess()) << range.from;
        EXPECT_EQ(starts(read.value()), range.expected) << range.from;
    }

    struct AsOfCase {
        const char* date;
        const char* expectedStart;
    };
    const AsOfCase asOf[] = {
        {"2023-12-31", nullptr},
        {"2024-01-01", "2024-01-01"},
        {"2024-05-31", "2024-01-01"},
        {"2024-06-01", "2024-06-01"},
    };
    for (const AsOfCase& entry : asOf) {
        const auto read = uses().profileAsOf(portfolio, property, useDate(entry.date));
        ASSERT_TRUE(read.isSuccess()) << entry.date;
        ASSERT_EQ(read.value().has_value(), entry.expectedStart != nullptr) << entry.date;
        if (entry.expectedStart != nullptr) {
            EXPECT_EQ(read.value()->period.start().text(),
                      QString::fromLatin1(entry.expectedStart));
        }
    }
}

TEST_F(PropertyUseRepositoryTest, InvalidCommandsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void(domain::SavePropertyUseProfileCommand&)> change;
        bool valid;
    };
    const QString longNotes = QStringLiteral("  ") + QString(1001, u'n') + QStringLiteral("  ");
    const QString fullNotes = QStringLiteral("  ") + QString(1000, u'n') + QStringLiteral("  ");
    const Case cases[] = {
        {"rental above total", [](auto& c) { c.rentalAreaMilliunits = 1'000'001; }, false},
        {"rental zero", [](auto& c) { c.rentalAreaMilliunits = 0; }, false},
        {"total zero", [](auto& c) { c.totalAreaMilliunits = 0; }, false},
        {"total too large",
         [](auto& c) {
             c.totalAreaMilliunits = 1'000'000'000'001;
             c.rentalAreaMilliunits = 1;
         },
         false},
        {"percentage without provenance", [](auto& c) { c.optionalPercentageBasisPoints = 2500; },
         false},
        {"provenance without percentage",
         [](auto& c) { c.percentageProvenance = domain::PercentageProvenance::professional; },
         false},
        {"percentage above 100",
         [](auto& c) {
             c.optionalPercentageBasisPoints = 10001;
             c.percentageProvenance = domain::PercentageProvenance::userCustom;
         },
         false},
        {"1001 characters of notes", [&](auto& c) { c.notes = longNotes; }, false},
        {"rental equal to total", [](auto& c) { c.rentalAreaMilliunits = 1'000'000; }, true},
        {"1000 characters of notes", [&](auto& c) { c.notes = fullNotes; }, true},
    };
    int from = 2000;
    for (const Case& entry : cases) {
        const QByteArray start = QByteArray::number(from++) + "-01-01";
        const QByteArray end = QByteArray::number(from) + "-01-01";
        auto save = command(usePeriod(start.constData(), end.constData()));
        entry.change(save);
        const auto result = uses().saveProfile(save);
        if (entry.valid) {
            EXPECT_TRUE(result.isSuccess()) << entry.name;
            continue;
        }
        ASSERT_TRUE(result.isRejected()) << entry.name;
        EXPECT_EQ(result.failure().kind(), PropertyUseFailureKind::invalidInput) << entry.name;
        EXPECT_EQ(result.failure().code(), QStringLiteral("property_use_input_invalid"));
        EXPECT_FALSE(result.failure().retryable());
    }
    EXPECT_EQ(query("SELECT count(*) FROM property_use_profiles"), QStringList{"2"});
    EXPECT_EQ(query("SELECT length(notes) FROM property_use_profiles WHERE notes IS NOT NULL"),
              QStringList{"1000"});
}

TEST_F(PropertyUseRepositoryTest, ReplacingClosesTheOpenProfileOnlyWhenItStartsEarlier) {
    const PropertyUseProfileRecord first = saved(usePeriod("2024-01-01"));

    struct Case {
        const char* start;
        bool replace;
    };
    for (const Case refused :
         {Case{"2025-01-01", false}, Case{"2024-01-01", true}, Case{"2023-06-01", true}}) {
        const auto result = uses().saveProfile(command(usePeriod(refused.start), refused.replace));
        ASSERT_TRUE(result.isRejected()) << refused.start;
        EXPECT_EQ(result.failure().kind(), PropertyUseFailureKind::conflict);
        EXPECT_EQ(result.failure().code(), QStringLiteral("property_use_interval_conflict"));
        EXPECT_FALSE(result.failure().retryable());
    }

    auto replacement = command(usePeriod("2025-01-01"), true);
    replacement.notes = QStringLiteral("  new layout  ");
    replacement.optionalPercentageBasisPoints = 4000;
    replacement.percentageProvenance = domain::PercentageProvenance::professional;
    const auto result = uses().saveProfile(replacement);
    ASSERT_TRUE(result.isSuccess()) << result.failure().code().toStdString();
    EXPECT_EQ(result.value().notes, QStringLiteral("new layout"));
    EXPECT_EQ(result.value().created_at, scopeInstant("2025-04-02T10:00:00.000Z"));

    EXPECT_EQ(query("SELECT id, effective_from, ifnull(effective_to, '-'), notes IS NULL, "
                    "percentage_provenance IS NULL FROM property_use_profiles ORDER BY "
                    "effective_from"),
              (QStringList{first.id.text() + "|2024-01-01|2025-01-01|1|1",
                           result.value().id.text() + "|2025-01-01|-|0|0"}));
    EXPECT_EQ(
        useAudit(),
        (QStringList{
            "propertyUseProfileSaved|property_use_profile|{\"operation\":\"property_use_create\"}",
            "propertyUseProfileSaved|property_use_profile|{\"operation\":\"property_use_"
            "replace\"}"}));
    const auto read = uses().profileAsOf(portfolio, property, useDate("2025-01-01"));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.value()->optional_percentage_basis_points, 4000);
    EXPECT_EQ(read.value()->percentage_provenance, domain::PercentageProvenance::professional);
}

TEST_F(PropertyUseRepositoryTest, ArchivedProfilesKeepBlockingTheirPeriod) {
    const PropertyUseProfileRecord closed = saved(usePeriod("2024-01-01", "2024-06-01"));
    const PropertyUseProfileRecord open = saved(usePeriod("2024-06-01"));
    const auto archived = uses().archiveProfile(archiveCommand(closed.id));
    ASSERT_TRUE(archived.isSuccess());
    EXPECT_EQ(archived.value().archived_at, scopeInstant("2025-04-03T10:00:00.000Z"));
    const auto again = uses().archiveProfile(archiveCommand(closed.id));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().archived_at, archived.value().archived_at);
    EXPECT_EQ(useAudit().filter(QStringLiteral("property_use_archive")).size(), 1);

    for (const bool replace : {false, true}) {
        const auto result =
            uses().saveProfile(command(usePeriod("2024-03-01", "2024-04-01"), replace));
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().code(), QStringLiteral("property_use_interval_conflict"));
    }
    const auto conflicts = uses().previewConflicts(property, usePeriod("2024-03-01"), portfolio);
    ASSERT_TRUE(conflicts.isSuccess());
    ASSERT_EQ(conflicts.value().size(), 2);
    EXPECT_EQ(conflicts.value()[0].id, closed.id);
    EXPECT_EQ(conflicts.value()[1].id, open.id);

    const auto asOf = uses().profileAsOf(portfolio, property, useDate("2024-02-01"));
    ASSERT_TRUE(asOf.isSuccess());
    EXPECT_TRUE(asOf.value()->archived_at.has_value());

    const auto missing =
        uses().archiveProfile(archiveCommand(scopeId("01890a5d-ac96-774b-bcce-b302099a8f01")));
    ASSERT_TRUE(missing.isRejected());
    EXPECT_EQ(missing.failure().kind(), PropertyUseFailureKind::notFound);
    EXPECT_EQ(missing.failure().code(), QStringLiteral("effective_record_not_found"));
}

TEST_F(PropertyUseRepositoryTest, ProfilesNeedAnActiveListingOfThePortfolio) {
    const DomainId archivedListing = listing(QStringLiteral("Old Barn")).id;
    archive("properties", archivedListing);
    for (const DomainId& target :
         {archivedListing, scopeId("01890a5d-ac96-774b-bcce-b302099a8f02")}) {
        auto save = command(usePeriod("2024-01-01"));
        save.propertyId = target;
        const auto result = uses().saveProfile(save);
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().kind(), PropertyUseFailureKind::notFound);
        EXPECT_EQ(result.failure().code(), QStringLiteral("property_not_found_or_archived"));
    }
    EXPECT_EQ(query("SELECT count(*) FROM property_use_profiles"), QStringList{"0"});
}

TEST_F(PropertyUseRepositoryTest, TheSchemaGuardIsReportedAsAConflictAndUndoesTheClose) {
    const PropertyUseProfileRecord first = saved(usePeriod("2024-01-01"));
    // Another path's profile of the same listing, written after the check: simulated by a
    // trigger that inserts an overlapping row whenever a profile is closed.
    ok(db().exec(
        "CREATE TEMP TRIGGER use_test_race AFTER UPDATE OF effective_to ON "
        "main.property_use_profiles "
        "BEGIN INSERT INTO property_use_profiles (id, portfolio_id, property_id, "
        "total_area_milliunits, rental_area_milliunits, area_unit, dedicated_rental, "
        "source_kind, effective_from, created_at) VALUES ('01890a5d-ac96-774b-bcce-b302099a8f03', "
        "NEW.portfolio_id, NEW.property_id, 10, 10, 'squareMeters', 0, 'import', '2025-02-01', "
        "'2025-04-02T10:00:00.000Z'); END"));
    const auto result = uses().saveProfile(command(usePeriod("2025-01-01"), true));
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), PropertyUseFailureKind::conflict);
    EXPECT_EQ(result.failure().code(), QStringLiteral("effective_configuration_conflict"));
    EXPECT_TRUE(result.failure().cause().has_value());
    EXPECT_EQ(query("SELECT id, ifnull(effective_to, '-') FROM property_use_profiles"),
              QStringList{first.id.text() + "|-"});
    EXPECT_TRUE(useAudit().filter(QStringLiteral("property_use_replace")).isEmpty());
}

TEST_F(PropertyUseRepositoryTest, SavesJoinTheCallersTransaction) {
    const auto outcome = gateway->run([&]() {
        saved(usePeriod("2024-01-01"));
        throw std::runtime_error("the caller gives up");
    });
    EXPECT_TRUE(outcome.isRejected());
    EXPECT_EQ(query("SELECT count(*) FROM property_use_profiles"), QStringList{"0"});
    EXPECT_TRUE(useAudit().isEmpty());
}

TEST_F(PropertyUseRepositoryTest, WeekendMasksReadAsIsoWeekdays) {
    ok(db().run(
        "INSERT INTO weekend_configurations (id, portfolio_id, property_id, weekend_days_mask, "
        "notes, source_kind, effective_from, effective_to, created_at, archived_at) VALUES "
        "('01890a5d-ac96-774b-bcce-b302099a8f04', ?1, ?2, 48, NULL, 'user', '2024-01-01', "
        "'2025-01-01', '2025-04-02T10:00:00.000Z', NULL), ('01890a5d-ac96-774b-bcce-b302099a8f05', "
        "?1, ?2, 127, 'all', 'professional', '2025-01-01', NULL, '2025-04-02T10:00:00.000Z', NULL)",
        portfolio.text(), property.text()));
    const auto read = uses().weekendsInRange(portfolio, property, usePeriod("2024-12-01"));
    ASSERT_TRUE(read.isSuccess()) << read.failure().code().toStdString();
    ASSERT_EQ(read.value().size(), 2);
    EXPECT_EQ(read.value()[0].weekendDays, (QSet<int>{5, 6}));
    EXPECT_EQ(read.value()[1].weekendDays, (QSet<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(read.value()[1].source_kind, domain::ConfigurationSourceKind::professional);
    const auto later = uses().weekendsInRange(portfolio, property, usePeriod("2025-01-01"));
    ASSERT_TRUE(later.isSuccess());
    EXPECT_EQ(later.value().size(), 1);
}

}  // namespace
}  // namespace corvel::data
