#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/tests/income/income_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::EffectiveDatePeriod;
using testing::incomeDate;
using testing::IncomeDraft;
using testing::nightlyValue;

EffectiveDatePeriod period(const char* start, const char* end = nullptr) {
    return EffectiveDatePeriod(incomeDate(start),
                               end ? std::optional(incomeDate(end)) : std::nullopt);
}

class IncomeReadsTest : public testing::IncomeRepositoryTest {
protected:
    // A complete stay from check-in to check-out at 100.00 a night.
    domain::StayBundleRecord stayBetween(const char* checkIn, const char* checkOut,
                                         QList<IncomeDraft> lines = {}) {
        auto stay = stayDraft();
        stay.checkIn = incomeDate(checkIn);
        stay.checkOut = incomeDate(checkOut);
        std::vector<domain::NightlyValueInput> nights;
        for (domain::LocalDate night = stay.checkIn; night != stay.checkOut;
             night = income_repository::addDays(night, 1)) {
            nights.push_back(nightlyValue(night.text().toLatin1().constData(), 10000));
        }
        stay.amount = 10000 * static_cast<std::int64_t>(nights.size());
        return committed(stayCommand(
            stay, QList<domain::NightlyValueInput>(nights.cbegin(), nights.cend()), lines));
    }

    domain::IncomeTransactionRecord standalone(const char* date, IncomeDraft line = {}) {
        line.date = incomeDate(date);
        line.belongsToStay = false;
        const auto created = income().createIncome(domain::CreateIncomeCommand{
            portfolio, property, line.build(), testing::scopeId(correlationText),
            testing::scopeInstant(savedText)});
        if (!created.isSuccess()) {
            throw std::runtime_error(created.failure().code().toStdString());
        }
        return created.value();
    }

    QList<DomainId> stayIds(const EffectiveDatePeriod& within) {
        QList<DomainId> ids;
        // Kept by name: the loop must not run over a reference into a destroyed result.
        const auto read = income().staysForProperties(portfolio, {property, property}, within);
        for (const auto& stay : read.value()) {
            ids.append(stay.id);
        }
        return ids;
    }
};

TEST_F(IncomeReadsTest, StaysCountWhenAnyNightLiesInThePeriod) {
    const DomainId early = stayBetween("2025-05-30", "2025-06-02").stay.id;
    const DomainId late = stayBetween("2025-08-01", "2025-08-03").stay.id;
    EXPECT_EQ(stayIds(period("2025-06-01", "2025-07-01")), QList<DomainId>{early});
    EXPECT_EQ(stayIds(period("2025-05-01", "2025-05-30")), QList<DomainId>());
    // An open end reads every stay from the start on.
    EXPECT_EQ(stayIds(period("2025-06-01")), (QList<DomainId>{early, late}));
    EXPECT_TRUE(income().staysForProperties(portfolio, {}, period("2025-01-01")).value().isEmpty());

    archive("stays", late);
    EXPECT_EQ(stayIds(period("2025-06-01")), QList<DomainId>{early});
}

TEST_F(IncomeReadsTest, IncomeOnTheExclusiveEndIsOutside) {
    const DomainId first = standalone("2025-06-01").id;
    const DomainId onEnd = standalone("2025-06-10").id;
    auto ids = [&](const EffectiveDatePeriod& within) {
        QList<DomainId> found;
        const auto read = income().incomeForProperties(portfolio, {property, property}, within);
        for (const auto& record : read.value()) {
            found.append(record.id);
        }
        return found;
    };
    EXPECT_EQ(ids(period("2025-06-01", "2025-06-10")), QList<DomainId>{first});
    EXPECT_EQ(ids(period("2025-06-01", "2025-06-11")), (QList<DomainId>{first, onEnd}));
    EXPECT_EQ(ids(period("2025-06-02")), QList<DomainId>{onEnd});
}

TEST_F(IncomeReadsTest, RentedNightsComeFromTheActiveVersionOfCompleteStays) {
    const domain::StayBundleRecord complete = stayBetween("2025-06-01", "2025-06-03");
    auto incomplete = stayDraft();
    incomplete.checkIn = incomeDate("2025-06-05");
    incomplete.checkOut = incomeDate("2025-06-07");
    committed(stayCommand(incomplete, {nightlyValue("2025-06-05", 10000)}, {},
                          domain::NightlyBreakdownState::incomplete));

    auto nights = [&] {
        QStringList found;
        const auto read =
            income().rentedNightSourceRows(portfolio, {property}, period("2025-06-01"));
        for (const auto& row : read.value()) {
            found << row.night.text() + u' ' + base::enumText(row.provenance);
        }
        return found;
    };
    EXPECT_EQ(nights(),
              (QStringList{"2025-06-01 userConfirmedExact", "2025-06-02 userConfirmedExact"}));

    // A newer version becomes active; the older one no longer counts.
    for (const char* night : {"2025-06-01", "2025-06-02"}) {
        ok(db().run(
            "INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, "
            "amount_minor, currency_code, provenance_state, provenance_version, "
            "created_at) VALUES (?, ?, ?, ?, 10000, 'USD', 'sourceProvidedExact', 'v2', ?)",
            newId().text(), complete.stay.id.text(), property.text(), QString::fromLatin1(night),
            QString::fromLatin1(savedText)));
    }
    ok(db().run("UPDATE stays SET active_nightly_version = 'v2' WHERE id = ?",
                complete.stay.id.text()));
    EXPECT_EQ(nights(),
              (QStringList{"2025-06-01 sourceProvidedExact", "2025-06-02 sourceProvidedExact"}));
}

TEST_F(IncomeReadsTest, ByIdReadsKeepArchivedRecordsAndStayInTheirPortfolio) {
    const domain::StayBundleRecord bundle =
        stayBetween("2025-06-01", "2025-06-03", {IncomeDraft{}});
    archive("stays", bundle.stay.id);
    const DomainId otherPortfolio = testing::scopeId("01890a5d-ac96-774b-bcce-b302099a8f00");

    const auto stay = income().stayById(portfolio, bundle.stay.id).value();
    ASSERT_TRUE(stay.has_value());
    EXPECT_TRUE(stay->archivedAt.has_value());
    EXPECT_FALSE(income().stayById(otherPortfolio, bundle.stay.id).value().has_value());

    const auto read = income().stayBundleById(portfolio, bundle.stay.id).value();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->nightlyValues, bundle.nightlyValues);
    EXPECT_EQ(read->incomeTransactions, bundle.incomeTransactions);
    EXPECT_FALSE(income().stayBundleById(portfolio, newId()).value().has_value());

    const DomainId incomeId = bundle.incomeTransactions.first().id;
    EXPECT_EQ(income().incomeById(portfolio, incomeId).value(),
              std::optional(bundle.incomeTransactions.first()));
    EXPECT_FALSE(income().incomeById(otherPortfolio, incomeId).value().has_value());
}

TEST_F(IncomeReadsTest, StoredValuesThatDoNotDecodeFailTheRead) {
    const domain::StayBundleRecord bundle = stayBetween("2025-06-01", "2025-06-03");
    ok(db().run("UPDATE stay_record_extensions SET booking_metadata_json = '[1]' WHERE stay_id = ?",
                bundle.stay.id.text()));
    const auto read = income().stayById(portfolio, bundle.stay.id);
    ASSERT_TRUE(read.isRejected());
    EXPECT_EQ(read.failure().kind(), domain::IncomeFailureKind::persistence);
    EXPECT_FALSE(read.failure().retryable());
}

TEST_F(IncomeReadsTest, DuplicateEvidenceCarriesTheLinkedStay) {
    const domain::StayBundleRecord kept = stayBetween("2025-06-01", "2025-06-03", {IncomeDraft{}});
    const domain::StayBundleRecord gone = stayBetween("2025-07-01", "2025-07-03", {IncomeDraft{}});
    ok(db().run("UPDATE stay_record_extensions SET lifecycle_state = 'no_show' WHERE stay_id = ?",
                kept.stay.id.text()));
    archive("stays", gone.stay.id);
    const DomainId alone = standalone("2025-08-01").id;

    const auto evidence = income().duplicateEvidence(portfolio, property).value();
    ASSERT_EQ(evidence.size(), 3);
    EXPECT_EQ(evidence[0].transaction.id, kept.incomeTransactions.first().id);
    EXPECT_EQ(evidence[0].stayCheckIn, QStringLiteral("2025-06-01"));
    EXPECT_EQ(evidence[0].stayCheckOut, QStringLiteral("2025-06-03"));
    EXPECT_EQ(evidence[0].stayRequestId, kept.stay.requestId);
    EXPECT_TRUE(evidence[0].stayCancelledOrNoShow);
    // The archived stay gives nothing.
    EXPECT_EQ(evidence[1].transaction.id, gone.incomeTransactions.first().id);
    EXPECT_FALSE(evidence[1].stayCheckIn.has_value());
    EXPECT_FALSE(evidence[1].stayRequestId.has_value());
    EXPECT_FALSE(evidence[1].stayCancelledOrNoShow);
    EXPECT_EQ(evidence[2].transaction.id, alone);
    EXPECT_FALSE(evidence[2].importProfile.has_value());
    EXPECT_FALSE(evidence[2].importRowIndex.has_value());
}

TEST_F(IncomeReadsTest, DuplicateEvidenceOfImportedIncomeComesFromItsImportRow) {
    const QString at = QString::fromLatin1(createdText);
    const DomainId mapping = newId();
    ok(
        db().run("INSERT INTO import_listing_mappings (id, portfolio_id, source_profile_id, "
                 "source_listing_key, property_id, state, status, user_confirmed, version, "
                 "source_provenance, created_at, updated_at, archived_at) VALUES (?, ?, "
                 "'airbnb_earnings_us_en', 'listing-1', ?, 'confirmed', 'active', 1, 1, 'csv', ?4, "
                 "?4, NULL)",
                 mapping.text(), portfolio.text(), property.text(), at));
    // One row of a committed batch, one of a batch rolled back since.
    QList<DomainId> rows;
    for (const char* rollback : {"notRequested", "rolledBack"}) {
        const DomainId batch = newId();
        const DomainId row = newId();
        const QString key = QString::fromLatin1(rollback);
        ok(
            db().run("INSERT INTO import_batches (id, portfolio_id, source_profile_id, "
                     "source_profile_version, file_hash, file_duplicate_decision, preview_status, "
                     "commit_status, rollback_status, idempotency_key, commit_idempotency_key, "
                     "rollback_idempotency_key, safe_failure_code, created_at, updated_at, "
                     "committed_at, rolled_back_at) VALUES (?, ?, 'airbnb_earnings_us_en', '1', "
                     "?, 'none', 'ready', 'committed', ?4, ?4, NULL, NULL, NULL, ?5, ?5, ?5, CASE "
                     "WHEN ?4 = 'rolledBack' THEN ?5 "
                     "END)",
                     batch.text(), portfolio.text(), QString(64, QLatin1Char('f')), key, at));
        ok(
            db().run("INSERT INTO import_rows (id, batch_id, row_index, row_fingerprint, "
                     "sanitized_row_identity, source_listing_key, mapping_id, property_id, "
                     "duplicate_decision, status, safe_failure_code, local_start_date, "
                     "local_end_exclusive_date, currency_code, gross_amount_minor, "
                     "platform_fee_minor, nightly_source_version, created_at, updated_at) VALUES "
                     "(?, ?, ?, ?, ?, 'listing-1', ?, ?, 'none', 'committed', NULL, '2025-06-01', "
                     "'2025-06-04', 'USD', 30000, 0, NULL, ?8, ?8)",
                     row.text(), batch.text(), std::int64_t{rows.size() + 4},
                     QString(64, QLatin1Char(rows.isEmpty() ? 'a' : 'b')),
                     QStringLiteral("r:") + key, mapping.text(), property.text(), at));
        IncomeDraft imported;
        imported.sourceKind = domain::RecordSourceKind::import;
        imported.sourceKey = QStringLiteral("row-") + key;
        imported.groupId = row;
        standalone("2025-06-04", imported);
        rows.append(row);
    }

    const auto read = income().duplicateEvidence(portfolio, property);
    ASSERT_TRUE(read.isSuccess()) << read.failure().code().toStdString();
    const auto& evidence = read.value();
    ASSERT_EQ(evidence.size(), 2);
    for (const auto& entry : evidence) {
        EXPECT_EQ(entry.stayCheckIn, QStringLiteral("2025-06-01"));
        EXPECT_EQ(entry.stayCheckOut, QStringLiteral("2025-06-04"));
        EXPECT_FALSE(entry.stayRequestId.has_value());
    }
    // Same date: in id order, which is creation order.
    const auto& committedRow = evidence[0];
    const auto& rolledBackRow = evidence[1];
    EXPECT_EQ(committedRow.transaction.manualEntryGroupId, std::optional(rows[0]));
    EXPECT_EQ(committedRow.importProfile, QStringLiteral("airbnb_earnings_us_en"));
    EXPECT_EQ(committedRow.importRowIdentity, QStringLiteral("r:notRequested"));
    EXPECT_EQ(committedRow.importRowIndex, 4);
    // A rolled-back batch still gives the row's dates, identity and index, but no profile.
    EXPECT_FALSE(rolledBackRow.importProfile.has_value());
    EXPECT_EQ(rolledBackRow.importRowIdentity, QStringLiteral("r:rolledBack"));
    EXPECT_EQ(rolledBackRow.importRowIndex, 5);
}

}  // namespace
}  // namespace corvel::data
