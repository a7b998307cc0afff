#include "corvel_workflows/property_groups/building_setup_controller.h"

#include "corvel_data/property_use/sql_property_use_repository.h"
#include "corvel_data/repositories/shared_building_writer.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/management_scope/membership_command.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::workflows {
namespace {

using data::testing::scopeId;
using data::testing::scopeInstant;
using domain::AreaUnit;
using domain::DomainId;

const QString setupPrecision = QStringLiteral(
    "Use whole square feet, or decimals in steps of 0.125 (such as 100.125 or 100.25). Your "
    "entry has not been rounded.");
const QString setupLayoutRefused = QStringLiteral(
    "Check the building area, each separate space, and its listing. Confirm the spaces do not "
    "overlap. For a change, choose a date after the previous setup date.");

// Stores the configuration as the next row of the building's history, provided the stored
// version is still the one the command names.
class InsertingBuildingWriter final : public data::SharedBuildingWriter {
public:
    explicit InsertingBuildingWriter(data::sqlite::Connection& connection)
        : connection_(&connection) {}

    domain::ScopeResult<domain::SharedBuildingConfiguration> saveBuilding(
        const domain::SaveSharedBuildingCommand& command) override {
        using Value = domain::SharedBuildingConfiguration;
        const auto& configuration = command.configuration;
        auto stored = connection_->query(
            "SELECT ifnull(max(version), 0) FROM shared_building_versions WHERE group_id = ?",
            configuration.groupId().text());
        if (!stored || !stored->step() ||
            stored->columnInt64(0) != command.expectedConfigurationVersion) {
            return domain::ScopeRejected<Value>(
                domain::ScopeFailure(domain::ScopeFailureKind::conflict,
                                     QStringLiteral("building_review_stale"), false));
        }
        stored->reset();
        if (!connection_->run("INSERT INTO shared_building_versions (portfolio_id, group_id, "
                              "building_id, version, operation_id, payload_json) VALUES (?, ?, "
                              "?, ?, ?, ?)",
                              configuration.portfolioId().text(), configuration.groupId().text(),
                              configuration.buildingId().text(), configuration.version(),
                              configuration.operationId().text(),
                              QString::fromUtf8(configuration.toJsonText()))) {
            return domain::ScopeRejected<Value>(
                domain::ScopeFailure(domain::ScopeFailureKind::persistence,
                                     QStringLiteral("building_save_failed"), true));
        }
        return domain::ScopeSuccess<Value>(configuration);
    }

private:
    data::sqlite::Connection* connection_;
};

class BuildingSetupTest : public data::testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        writer.emplace(db());
        harbour = group(QStringLiteral("Harbour"));
    }

    BuildingSetupGateway buildingGateway() {
        return {&scopes(), &gateway->propertyUse(), &*writer};
    }

    std::unique_ptr<BuildingSetupController> controller(
        std::optional<DomainId> groupId = std::nullopt) {
        return std::make_unique<BuildingSetupController>(
            buildingGateway(), groupId, gateway->idGenerator(), portfolio,
            [] { return QDateTime(QDate(2025, 6, 15), QTime(12, 0)); });
    }

    void member(const DomainId& property) {
        ASSERT_TRUE(scopes()
                        .addMembership(domain::MembershipCommand(portfolio, harbour.id, property,
                                                                 scopeId(correlationText),
                                                                 scopeInstant(createdText)))
                        .isSuccess());
    }

    void profile(const DomainId& property, std::int64_t total, std::int64_t rental) {
        ASSERT_TRUE(gateway->propertyUse()
                        .saveProfile(domain::SavePropertyUseProfileCommand{
                            .portfolioId = portfolio,
                            .propertyId = property,
                            .totalAreaMilliunits = total,
                            .rentalAreaMilliunits = rental,
                            .areaUnit = AreaUnit::squareFeet,
                            .dedicatedRental = false,
                            .optionalPercentageBasisPoints = std::nullopt,
                            .percentageProvenance = std::nullopt,
                            .notes = std::nullopt,
                            .sourceKind = domain::ConfigurationSourceKind::user,
                            .period = domain::EffectiveDatePeriod(
                                *domain::LocalDate::parse(u"2025-01-01"), std::nullopt),
                            .correlationId = scopeId(correlationText),
                            .time = scopeInstant(createdText),
                            .replace = false,
                        })
                        .isSuccess());
    }

    // An enabled building of the given whole area with one space per area text.
    static void spacesOf(BuildingSetupController& setup, const QString& whole,
                         const QStringList& areas) {
        setup.setEnabled(true);
        setup.changeWholeArea(whole);
        for (const auto& text : areas) {
            setup.addSpace();
            setup.changeSpaceArea(setup.spaces().last().id, text);
        }
    }

    int storedVersions() {
        return query("SELECT count(*) FROM shared_building_versions").value(0).toInt();
    }

    static QString thrownBy(const std::function<void()>& action) {
        try {
            action();
        } catch (const domain::StateError& error) {
            return error.message();
        }
        return QStringLiteral("nothing thrown");
    }

    std::optional<InsertingBuildingWriter> writer;
    domain::PropertyGroupRecord harbour = domain::PropertyGroupRecord{
        portfolio, portfolio, {}, scopeInstant(createdText), scopeInstant(createdText)};
};

TEST_F(BuildingSetupTest, AFailedLoadBlocksTheSaveAndADisposedControllerStaysQuiet) {
    // A stored building that no longer decodes.
    const auto broken = group(QStringLiteral("Broken")).id;
    ok(
        db().run("INSERT INTO shared_building_versions VALUES (?1, ?2, 'b', 1, 'o', "
                 "json_object('schema_version', 1, 'portfolio_id', ?1, 'group_id', ?2, "
                 "'building_id', 'b', 'version', 1, 'operation_id', 'o'))",
                 portfolio.text(), broken.text()));
    auto missing = controller(broken);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_FALSE(missing->isLoading());
    EXPECT_EQ(missing->errorMessage(),
              QStringLiteral("Building details could not be loaded. Try again before saving."));
    EXPECT_FALSE(missing->validateForSubmit());
    EXPECT_EQ(missing->errorMessage(),
              QStringLiteral("Wait for the building details to load, or try loading them again."));

    auto setup = controller(harbour.id);
    ASSERT_TRUE(setup->isLoaded());
    int heard = 0;
    setup->addListener([&] { ++heard; });
    setup->addSpace();
    EXPECT_EQ(heard, 1);
    setup->dispose();
    setup->addSpace();
    setup->load();
    EXPECT_EQ(heard, 1);
}

TEST_F(BuildingSetupTest, AreaTextsAreExactOrRefused) {
    auto setup = controller();
    struct Case {
        AreaUnit unit;
        const char* text;
        std::optional<std::int64_t> area;
        bool precisionMessage;
    };
    const QList<Case> cases = {
        {AreaUnit::squareFeet, "100.1", std::nullopt, true},
        {AreaUnit::squareFeet, "100.125", 100'125, false},
        {AreaUnit::squareFeet, " 100.25 ", 100'250, false},
        {AreaUnit::squareFeet, "0", std::nullopt, false},
        {AreaUnit::squareFeet, "0.000", std::nullopt, false},
        {AreaUnit::squareFeet, "1,000", std::nullopt, false},
        {AreaUnit::squareFeet, "-5", std::nullopt, false},
        {AreaUnit::squareFeet, "1e3", std::nullopt, false},
        {AreaUnit::squareFeet, "1234567890123", std::nullopt, false},
        {AreaUnit::squareFeet, "١٢", std::nullopt, false},
        {AreaUnit::squareMeters, "10.001", 10'001, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        setup->changeWholeArea(QString());
        setup->changeUnit(entry.unit);
        EXPECT_EQ(setup->area(QString::fromUtf8(entry.text)), entry.area);
        setup->changeWholeArea(QString::fromUtf8(entry.text));
        setup->setEnabled(true);
        EXPECT_EQ(setup->wholeAreaError() == setupPrecision, entry.precisionMessage);
    }
}

TEST_F(BuildingSetupTest, SpacesLargerThanTheBuildingAreRefused) {
    auto setup = controller();
    spacesOf(*setup, QStringLiteral("1000"), {QStringLiteral("600"), QStringLiteral("500")});
    const QString tooLarge = QStringLiteral(
        "The added areas total 1100 sq ft, which is more than the building’s 1000 sq ft. Check "
        "the rental listing areas or the whole building size.");
    EXPECT_EQ(setup->areaError(), tooLarge);
    EXPECT_EQ(setup->wholeAreaError(), tooLarge);
    for (const auto& space : setup->spaces()) {
        EXPECT_EQ(setup->spaceAreaError(space), std::nullopt);
    }
    EXPECT_FALSE(setup->validateForSubmit());
    EXPECT_EQ(setup->errorMessage(), tooLarge);

    setup->changeSpaceArea(setup->spaces().first().id, QStringLiteral("1200"));
    EXPECT_EQ(setup->spaceAreaError(setup->spaces().first()),
              QStringLiteral("This area cannot be larger than the whole building."));

    setup->changeWholeArea(QStringLiteral("100.1"));
    EXPECT_EQ(setup->wholeAreaError(), setupPrecision);
    EXPECT_FALSE(setup->validateForSubmit());
    EXPECT_EQ(setup->errorMessage(),
              QStringLiteral("Review the highlighted floor areas before saving."));
}

TEST_F(BuildingSetupTest, ExcludedAreaCountsUnlinkedSpacesAsPrivate) {
    const DomainId a = listing(QStringLiteral("A")).id, b = listing(QStringLiteral("B")).id;
    auto setup = controller();
    spacesOf(*setup, QStringLiteral("1000"),
             {QStringLiteral("300"), QStringLiteral("200"), QStringLiteral("100")});
    setup->map(a, setup->spaces().at(0).id, true);
    setup->map(b, setup->spaces().at(1).id, true);
    EXPECT_EQ(setup->excludedLabel(), QStringLiteral("500 sq ft"));
    EXPECT_FALSE(setup->canUseSimpleSelection());

    setup->changeSpaceArea(setup->spaces().at(0).id, QStringLiteral("900"));
    EXPECT_EQ(setup->excludedLabel(), QStringLiteral("—"));
}

TEST_F(BuildingSetupTest, SmallRentalAreasNeedAnAcknowledgementThatEditsWithdraw) {
    const auto a = listing(QStringLiteral("Studio"));
    struct Case {
        AreaUnit unit;
        const char* text;
        bool small;
    };
    const QList<Case> cases = {
        {AreaUnit::squareFeet, "20", true},
        {AreaUnit::squareFeet, "25", false},
        {AreaUnit::squareMeters, "2.322", true},
        {AreaUnit::squareMeters, "2.323", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        auto setup = controller();
        setup->changeUnit(entry.unit);
        spacesOf(*setup, QStringLiteral("1000"), {QString::fromLatin1(entry.text)});
        setup->map(a.id, setup->spaces().first().id, true);
        EXPECT_EQ(setup->smallRentalProperties(),
                  entry.small ? QStringList{QStringLiteral("Studio")} : QStringList{});
    }

    auto setup = controller();
    spacesOf(*setup, QStringLiteral("1000"), {QStringLiteral("20")});
    setup->map(a.id, setup->spaces().first().id, true);
    setup->setPhysicalAreasReviewed(true);
    EXPECT_FALSE(setup->validateForSubmit());
    EXPECT_EQ(
        setup->errorMessage(),
        QStringLiteral("Check the rental areas below 25 sq ft and confirm they are correct."));
    const QList<std::pair<const char*, std::function<void()>>> withdrawals = {
        {"space area", [&] { setup->changeSpaceArea(setup->spaces().first().id, "21"); }},
        {"whole area", [&] { setup->changeWholeArea(QStringLiteral("1001")); }},
        {"link", [&] { setup->map(harbour.id, setup->spaces().first().id, true); }},
        {"switch", [&] { setup->setEnabled(false); }},
    };
    for (const auto& [name, edit] : withdrawals) {
        SCOPED_TRACE(name);
        setup->setEnabled(true);
        setup->acknowledgeSmallAreas(true);
        ASSERT_TRUE(setup->smallAreasAcknowledged());
        setup->setEffectiveFromText(QStringLiteral("2025-07-01"));  // not an area: kept
        ASSERT_TRUE(setup->smallAreasAcknowledged());
        edit();
        EXPECT_FALSE(setup->smallAreasAcknowledged());
    }
}

TEST_F(BuildingSetupTest, UnitsChangeOnlyWhenEveryAreaConvertsExactly) {
    auto setup = controller();
    const int form = setup->formRevision(), whole = setup->wholeAreaRevision();
    setup->changeUnit(AreaUnit::squareMeters);
    EXPECT_EQ(setup->unit(), AreaUnit::squareMeters);
    EXPECT_EQ(setup->formRevision(), form + 1);
    EXPECT_EQ(setup->wholeAreaRevision(), whole + 1);
    setup->changeUnit(AreaUnit::squareFeet);

    setup->changeWholeArea(QStringLiteral("100"));
    setup->changeUnit(AreaUnit::squareMeters);
    EXPECT_EQ(setup->unit(), AreaUnit::squareFeet);
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("100"));
    EXPECT_EQ(
        setup->unitMessage(),
        QStringLiteral("Keep the current units, or clear the area fields before changing units."));

    setup->changeWholeArea(QStringLiteral("1562.5"));
    setup->changeUnit(AreaUnit::squareMeters);
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("145.161"));
    EXPECT_EQ(setup->unitMessage(), std::nullopt);
    setup->changeUnit(AreaUnit::squareFeet);
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("1562.5"));
}

TEST_F(BuildingSetupTest, SpacesAreNumberedAndSetAsideForReselection) {
    auto setup = controller();
    setup->addSpace();
    setup->addSpace();
    EXPECT_EQ(setup->spaces().at(1).name, QStringLiteral("Unit 2"));
    setup->removeSpace(setup->spaces().first().id);
    setup->addSpace();
    EXPECT_EQ(setup->spaces().last().name, QStringLiteral("Unit 2"));

    const auto a = listing(QStringLiteral("Loft")), b = listing(QStringLiteral("Nook"));
    member(a.id);
    member(b.id);
    setup = controller(harbour.id);
    ASSERT_EQ(setup->spaces().size(), 2);
    EXPECT_TRUE(setup->canUseSimpleSelection());
    const BuildingSpaceDraft loft = *setup->spaceFor(a.id);
    EXPECT_EQ(loft.name, QStringLiteral("Loft"));
    setup->changeSpaceArea(loft.id, QStringLiteral("410"));
    setup->selectProperty(a, false);
    EXPECT_EQ(setup->spaces().size(), 1);
    setup->selectProperty(a, true);
    const BuildingSpaceDraft back = *setup->spaceFor(a.id);
    EXPECT_EQ(back.id, loft.id);
    EXPECT_EQ(back.areaText, QStringLiteral("410"));

    // A space the other listing also uses stays.
    setup->map(b.id, loft.id, true);
    setup->selectProperty(a, false);
    EXPECT_EQ(setup->spaces().size(), 2);
}

TEST_F(BuildingSetupTest, ProfilesSuggestTheWholeAreaUntilItIsTyped) {
    const auto a = listing(QStringLiteral("A")), b = listing(QStringLiteral("B"));
    profile(a.id, 1'200'000, 400'000);
    profile(b.id, 1'200'000, 500'000);
    auto setup = controller(harbour.id);
    setup->selectProperty(a, true);
    setup->selectProperty(b, true);
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("1200"));
    EXPECT_TRUE(setup->wholeAreaSuggested());
    EXPECT_EQ(setup->spaceFor(b.id)->areaText, QStringLiteral("500"));
    setup->selectProperty(b, false);
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("1200"));
    setup->selectProperty(a, false);
    EXPECT_EQ(setup->wholeAreaText(), QString());

    setup->selectProperty(a, true);
    setup->changeWholeArea(QStringLiteral("1300"));
    setup->selectProperty(b, true);
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("1300"));
    EXPECT_FALSE(setup->wholeAreaSuggested());
}

TEST_F(BuildingSetupTest, FirstSaveWritesVersionOneAndAddsMissingMembers) {
    const auto a = listing(QStringLiteral("A")), b = listing(QStringLiteral("B"));
    member(a.id);
    auto setup = controller(harbour.id);
    setup->selectProperty(b, true);
    for (const auto& space : setup->spaces()) {
        setup->changeSpaceArea(space.id, QStringLiteral("400"));
    }
    spacesOf(*setup, QStringLiteral("1000"), {});
    setup->setPhysicalAreasReviewed(true);
    ASSERT_TRUE(setup->validateForSubmit()) << setup->errorMessage()->toStdString();
    setup->acceptSaved();  // clean, yet a first building is still written
    setup->saveWithGroup(harbour);

    EXPECT_EQ(query("SELECT version FROM shared_building_versions"), QStringList{"1"});
    const auto stored = scopes().buildingForGroup(portfolio, harbour.id).value();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->layouts().size(), 1);
    EXPECT_EQ(stored->layouts().first().revision(), 1);
    EXPECT_EQ(stored->layouts().first().effectiveFrom().text(), QStringLiteral("0001-01-01"));
    EXPECT_EQ(stored->currency(), QStringLiteral("EUR"));
    EXPECT_EQ(scopes().membershipsForGroup(portfolio, harbour.id).value().size(), 2);

    setup->load();
    EXPECT_TRUE(setup->hasHistory());
    EXPECT_FALSE(setup->isDirty());
    setup->saveWithGroup(scopes().groupById(portfolio, harbour.id).value());
    EXPECT_EQ(storedVersions(), 1);
}

TEST_F(BuildingSetupTest, ChangesToAStoredBuildingAreCheckedBeforeSaving) {
    const auto a = listing(QStringLiteral("A"));
    auto usd = createCommand(QStringLiteral("Dollar"));
    usd.currencyCode = QStringLiteral("USD");
    const auto dollar = scopes().createProperty(usd).value();
    member(a.id);
    {
        auto first = controller(harbour.id);
        spacesOf(*first, QStringLiteral("1000"), {});
        first->changeSpaceArea(first->spaces().first().id, QStringLiteral("400"));
        first->setPhysicalAreasReviewed(true);
        ASSERT_TRUE(first->validateForSubmit());
        first->saveWithGroup(harbour);
    }
    auto setup = controller(harbour.id);
    ASSERT_TRUE(setup->hasHistory());
    EXPECT_EQ(setup->wholeAreaText(), QStringLiteral("1000"));
    EXPECT_EQ(setup->spaceFor(a.id)->areaText, QStringLiteral("400"));

    struct Case {
        const char* date;
        bool reviewed;
        bool accepted;
    };
    for (const auto& entry : QList<Case>{{"2025-06-15", true, true},
                                         {"0001-01-01", true, false},
                                         {"2025-06-15", false, false},
                                         {"15/06/2025", true, false}}) {
        SCOPED_TRACE(entry.date);
        setup->changeWholeArea(QStringLiteral("1100"));
        setup->setEffectiveFromText(QString::fromLatin1(entry.date));
        setup->setPhysicalAreasReviewed(entry.reviewed);
        EXPECT_EQ(setup->validateForSubmit(), entry.accepted);
        EXPECT_EQ(setup->errorMessage(),
                  entry.accepted ? std::nullopt : std::optional(setupLayoutRefused));
    }

    setup->selectProperty(dollar, true);
    setup->changeSpaceArea(setup->spaceFor(dollar.id)->id, QStringLiteral("300"));
    // Inside the group's save: the refusal rolls back the membership added on the way.
    QString refusal;
    const auto outcome = gateway->run([&] {
        refusal = thrownBy([&] { setup->saveWithGroup(harbour); });
        throw domain::StateError(refusal);
    });
    EXPECT_TRUE(outcome.isRejected());
    EXPECT_EQ(refusal, QStringLiteral("building_currency_mismatch"));
    EXPECT_EQ(scopes().membershipsForGroup(portfolio, harbour.id).value().size(), 1);

    // Another window stores a newer version after this form loaded.
    setup->selectProperty(dollar, false);
    {
        auto other = controller(harbour.id);
        other->changeWholeArea(QStringLiteral("1200"));
        other->setPhysicalAreasReviewed(true);
        other->saveWithGroup(scopes().groupById(portfolio, harbour.id).value());
    }
    EXPECT_EQ(storedVersions(), 2);
    EXPECT_EQ(thrownBy([&] { setup->saveWithGroup(harbour); }),
              QStringLiteral("building_layout_review_stale"));
    EXPECT_EQ(storedVersions(), 2);
}

}  // namespace
}  // namespace corvel::workflows
