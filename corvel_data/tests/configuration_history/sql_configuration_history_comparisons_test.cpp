#include "corvel_data/tables/saved_ranking_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/configuration_history/configuration_history_fixture.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::ConfigurationHistoryFailureKind;
using domain::ConfigurationMutationContext;
using domain::SaveComparisonCommand;
using domain::SavedComparisonRecord;

constexpr char laterText[] = "2024-05-02T08:00:00.000Z";

class SavedComparisonsTest : public testing::ConfigurationHistoryTest {
protected:
    SaveComparisonCommand::Fields saveFields(const ConfigurationMutationContext& at) {
        return {.context = at,
                .displayName = QStringLiteral("Summer against last summer"),
                .periodAPresetId = QStringLiteral("custom"),
                .periodAStart = QStringLiteral("2025-06-01"),
                .periodAEndExclusive = QStringLiteral("2025-09-01"),
                .periodBPresetId = QStringLiteral("custom"),
                .periodBStart = QStringLiteral("2024-06-01"),
                .periodBEndExclusive = QStringLiteral("2024-09-01"),
                .scopeKind = domain::DashboardBindingKind::portfolio,
                .selectionJson = QStringLiteral(R"({"basis":"cash","metric":"net_income"})"),
                .metricIdsJson = QStringLiteral(R"(["net_income"])"),
                .categoryIdsJson = QStringLiteral("[]"),
                .basisId = QStringLiteral("cash"),
                .provenanceFiltersJson = QStringLiteral(R"(["all_canonical"])"),
                .dateTagIdsJson = QStringLiteral("[]"),
                .partialPeriods = true,
                .equivalentPeriods = false,
                .configurationVersion = 1};
    }

    SqlConfigurationHistoryRepository::Result<SavedComparisonRecord> save(
        const SaveComparisonCommand::Fields& fields) {
        return history().saveComparison(SaveComparisonCommand::create(fields).value());
    }

    SavedComparisonRecord saved(const char* at = changedText) {
        const auto result = save(saveFields(context(at)));
        if (!result.isSuccess()) {
            throw std::runtime_error(result.failure().code().toStdString());
        }
        return result.value();
    }

    auto rename(const SavedComparisonRecord& record, const QString& name,
                const ConfigurationMutationContext& at) {
        return history().renameSavedComparison(domain::RenameSavedComparisonCommand::create(
                                                   {.context = at,
                                                    .comparisonId = record.fields().id,
                                                    .expectedUpdatedAt = record.fields().updatedAt,
                                                    .newName = name})
                                                   .value());
    }

    auto setArchived(const SavedComparisonRecord& record, bool archived,
                     const ConfigurationMutationContext& at) {
        return history().setSavedComparisonArchived(
            domain::SetSavedComparisonArchivedCommand::create(
                {.context = at,
                 .comparisonId = record.fields().id,
                 .expectedUpdatedAt = record.fields().updatedAt,
                 .archived = archived})
                .value());
    }

    auto remove(const SavedComparisonRecord& record, const ConfigurationMutationContext& at) {
        return history().deleteSavedComparison(domain::DeleteSavedComparisonCommand::create(
                                                   {.context = at,
                                                    .comparisonId = record.fields().id,
                                                    .expectedUpdatedAt = record.fields().updatedAt})
                                                   .value());
    }

    auto duplicate(const SavedComparisonRecord& record, const ConfigurationMutationContext& at) {
        return history().duplicateSavedComparison(domain::DuplicateSavedComparisonCommand::create(
                                                      {.context = at,
                                                       .sourceComparisonId = record.fields().id,
                                                       .copyName = QStringLiteral("Copy")})
                                                      .value());
    }

    QStringList listedIds() {
        QStringList ids;
        const auto listed = history().comparisons(portfolio);
        for (const auto& record : listed.value()) {
            ids << record.fields().id.text();
        }
        return ids;
    }

    int audits(const char* action) {
        return count(QStringLiteral("SELECT count(*) FROM audit_events WHERE action_kind = '%1' "
                                    "AND entity_type = 'saved_comparison'")
                         .arg(QLatin1String(action))
                         .toUtf8());
    }

    template <class Result>
    static void expectRejected(const Result& result, const char* code) {
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
    }
};

TEST_F(SavedComparisonsTest, SavingTwiceWithOneContextWritesOneRowAndOneAuditEvent) {
    EXPECT_TRUE(history().comparisons(portfolio).value().isEmpty());
    const ConfigurationMutationContext once = context();
    const auto first = save(saveFields(once));
    const auto again = save(saveFields(once));
    ASSERT_TRUE(first.isSuccess());
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().id, first.value().fields().id);
    EXPECT_EQ(count("SELECT count(*) FROM saved_comparisons"), 1);
    EXPECT_EQ(audits("savedComparisonCreated"), 1);
    EXPECT_EQ(query("SELECT metadata_json FROM audit_events WHERE entity_type = "
                    "'saved_comparison'"),
              QStringList{R"({"operation":"savedComparisonCreated","result":"succeeded"})"});
    const auto& f = first.value().fields();
    EXPECT_TRUE(f.partialPeriods);
    EXPECT_EQ(f.createdAt, testing::scopeInstant(changedText));
    EXPECT_EQ(f.updatedAt, f.createdAt);
    EXPECT_FALSE(f.archivedAt.has_value());
}

TEST_F(SavedComparisonsTest, RenamedAtTheSameInstantGainsAMicrosecondAndIsListedFirst) {
    const SavedComparisonRecord first = saved();
    const SavedComparisonRecord second = saved();
    EXPECT_EQ(listedIds(), (QStringList{first.fields().id.text(), second.fields().id.text()}));

    const auto renamed = rename(second, QStringLiteral("Renamed"), context());
    ASSERT_TRUE(renamed.isSuccess());
    EXPECT_EQ(query("SELECT updated_at FROM saved_comparisons WHERE display_name = 'Renamed'"),
              QStringList{"2024-05-01T12:00:00.000001Z"});
    EXPECT_EQ(listedIds(), (QStringList{second.fields().id.text(), first.fields().id.text()}));
    // The event keeps the command's own instant.
    EXPECT_EQ(query("SELECT occurred_at FROM audit_events WHERE action_kind = "
                    "'savedComparisonRenamed'"),
              QStringList{changedText});
}

TEST_F(SavedComparisonsTest, InputBreakingARuleIsRefusedAndNothingIsWritten) {
    using Edit = std::function<void(SaveComparisonCommand::Fields&)>;
    const struct {
        const char* name;
        Edit edit;
    } cases[]{
        {"no metric", [](auto& f) { f.metricIdsJson = QStringLiteral("[]"); }},
        {"keys out of order", [](auto& f) { f.selectionJson = R"({"metric":"a","basis":"b"})"; }},
        {"space after a comma", [](auto& f) { f.metricIdsJson = R"(["a", "b"])"; }},
        {"selection as a list", [](auto& f) { f.selectionJson = R"(["a"])"; }},
        {"password in capitals", [](auto& f) { f.selectionJson = R"({"note":"PASSWORD"})"; }},
        {"label holding secret",
         [](auto& f) { f.selectionJson = R"({"label":"My Secret Flat"})"; }},
        {"one-letter preset", [](auto& f) { f.periodBPresetId = QStringLiteral("c"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveComparisonCommand::Fields fields = saveFields(context());
        c.edit(fields);
        const auto result = save(fields);
        expectRejected(result, "saved_comparison_input_invalid");
        EXPECT_EQ(result.failure().kind(), ConfigurationHistoryFailureKind::invalidInput);
    }
    EXPECT_EQ(count("SELECT count(*) FROM saved_comparisons"), 0);
    EXPECT_EQ(audits("savedComparisonCreated"), 0);

    // Rules of the table alone end as a constraint conflict: here the portfolio is unknown.
    const auto unknownPortfolio = save(saveFields(
        ConfigurationMutationContext(gateway->idGenerator().next(), gateway->idGenerator().next(),
                                     testing::scopeInstant(changedText))));
    expectRejected(unknownPortfolio, "configuration_constraint_conflict");
    EXPECT_TRUE(unknownPortfolio.failure().retryable());

    SaveComparisonCommand::Fields padded = saveFields(context());
    padded.displayName = QStringLiteral("  %1  ").arg(QString(120, u'n'));
    const auto stored = save(padded);
    ASSERT_TRUE(stored.isSuccess());
    EXPECT_EQ(stored.value().fields().displayName, QString(120, u'n'));
}

TEST_F(SavedComparisonsTest, StaleOrArchivedRenamesChangeNothing) {
    const SavedComparisonRecord record = saved();
    ASSERT_TRUE(rename(record, QStringLiteral("Fresh"), context(laterText)).isSuccess());

    const auto stale = rename(record, QStringLiteral("Stale"), context(laterText));
    expectRejected(stale, "saved_comparison_version_conflict");
    EXPECT_TRUE(stale.failure().retryable());
    EXPECT_EQ(query("SELECT display_name FROM saved_comparisons"), QStringList{"Fresh"});

    const auto current = history().comparisons(portfolio).value().front();
    ASSERT_TRUE(setArchived(current, true, context(laterText)).isSuccess());
    // Archived wins over the stale version.
    expectRejected(rename(current, QStringLiteral("Late"), context(laterText)),
                   "saved_comparison_archived");
    expectRejected(duplicate(current, context(laterText)), "saved_comparison_archived");
    expectRejected(rename(current, QString(121, u'n'), context(laterText)),
                   "saved_comparison_name_invalid");
    EXPECT_EQ(audits("savedComparisonRenamed"), 1);
}

TEST_F(SavedComparisonsTest, ArchivingTwiceAnswersTheRowUnchangedWithoutAnEvent) {
    const SavedComparisonRecord record = saved();
    const auto archived = setArchived(record, true, context(laterText));
    ASSERT_TRUE(archived.isSuccess());
    EXPECT_EQ(archived.value().fields().archivedAt, testing::scopeInstant(laterText));

    const auto again = setArchived(archived.value(), true, context(laterText));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().updatedAt, archived.value().fields().updatedAt);
    EXPECT_EQ(audits("savedComparisonArchived"), 1);
    expectRejected(setArchived(record, true, context(laterText)),
                   "saved_comparison_version_conflict");

    const auto restored = setArchived(archived.value(), false, context(laterText));
    ASSERT_TRUE(restored.isSuccess());
    EXPECT_FALSE(restored.value().fields().archivedAt.has_value());
    EXPECT_GT(restored.value().fields().updatedAt, archived.value().fields().updatedAt);
}

TEST_F(SavedComparisonsTest, DeletesAreRepeatSafeAndGuardTheirCorrelation) {
    const SavedComparisonRecord kept = saved();
    const SavedComparisonRecord record = saved();
    const auto archived = setArchived(record, true, context(laterText)).value();

    const ConfigurationMutationContext once = context(laterText);
    ASSERT_TRUE(remove(archived, once).isSuccess());
    ASSERT_TRUE(remove(archived, once).isSuccess());
    EXPECT_EQ(audits("savedComparisonDeleted"), 1);
    EXPECT_EQ(listedIds(), QStringList{kept.fields().id.text()});

    const auto reused = remove(kept, once);
    expectRejected(reused, "saved_comparison_correlation_conflict");
    expectRejected(remove(record, context(laterText)), "saved_comparison_not_found");
    EXPECT_EQ(count("SELECT count(*) FROM saved_comparisons"), 1);
}

TEST_F(SavedComparisonsTest, ACopyKeepsTheDefinitionUnderANewIdAndInstants) {
    const SavedComparisonRecord source = saved();
    const ConfigurationMutationContext once = context(laterText);
    const auto copy = duplicate(source, once);
    ASSERT_TRUE(copy.isSuccess());
    const auto& c = copy.value().fields();
    EXPECT_NE(c.id, source.fields().id);
    EXPECT_EQ(c.displayName, QStringLiteral("Copy"));
    EXPECT_EQ(c.selectionJson, source.fields().selectionJson);
    EXPECT_EQ(c.partialPeriods, source.fields().partialPeriods);
    EXPECT_EQ(c.configurationVersion, source.fields().configurationVersion);
    EXPECT_EQ(c.createdAt, testing::scopeInstant(laterText));
    EXPECT_EQ(duplicate(source, once).value().fields().id, c.id);
    EXPECT_EQ(count("SELECT count(*) FROM saved_comparisons"), 2);
}

TEST_F(SavedComparisonsTest, RankingsAreListedWithoutACategoryWhenNoneIsStored) {
    EXPECT_TRUE(history().rankings(portfolio).value().isEmpty());
    const QString id = gateway->idGenerator().next().text();
    const auto inserted =
        insertRow(db(), SavedRankingRow({.id = id,
                                         .portfolioId = portfolio.text(),
                                         .displayName = QStringLiteral("Best listings"),
                                         .entityTypeId = QStringLiteral("property"),
                                         .periodPresetId = QStringLiteral("last_year"),
                                         .periodStart = QStringLiteral("2024-01-01"),
                                         .periodEndExclusive = QStringLiteral("2025-01-01"),
                                         .metricId = QStringLiteral("net_income"),
                                         .categoryId = std::nullopt,
                                         .basisId = QStringLiteral("cash"),
                                         .directionId = QStringLiteral("descending"),
                                         .sharedCostHandlingId = QStringLiteral("allocated"),
                                         .tiePolicyId = QStringLiteral("shared_rank"),
                                         .unavailablePolicyId = QStringLiteral("last"),
                                         .overlapDisclosureJson = QStringLiteral("{}"),
                                         .configurationVersion = 2,
                                         .createdAt = QString::fromLatin1(changedText),
                                         .updatedAt = QString::fromLatin1(changedText),
                                         .archivedAt = std::nullopt}));
    ASSERT_TRUE(inserted.has_value());
    const auto rankings = history().rankings(portfolio);
    ASSERT_TRUE(rankings.isSuccess());
    ASSERT_EQ(rankings.value().size(), 1);
    EXPECT_EQ(rankings.value().front().fields().id.text(), id);
    EXPECT_FALSE(rankings.value().front().fields().categoryId.has_value());
    EXPECT_EQ(rankings.value().front().fields().configurationVersion, 2);
}

}  // namespace
}  // namespace corvel::data
