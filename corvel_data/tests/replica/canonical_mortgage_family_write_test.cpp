#include "corvel_data/mortgages/sql_mortgage_repository.h"
#include "corvel_data/replica/mortgage_rows_v1.h"
#include "corvel_data/tests/replica/mortgage_write_fixture.h"

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;

constexpr char mgWriteRequest[] = "01890a5d-ac96-774b-9cce-b302099a8710";
constexpr char mgWriteRequest2[] = "01890a5d-ac96-774b-9cce-b302099a8711";
constexpr char mgWriteStranger[] = "01890a5d-ac96-774b-9cce-b302099a8712";
constexpr char mgWriteGroupLoan[] = "01890a5d-ac96-774b-9cce-b302099a8713";

using MortgageFamilyWriteTest = MortgageWriteTest;

TEST_F(MortgageFamilyWriteTest, ANewFamilyIsWrittenOnceAndRewritingItWritesNothing) {
    const SharedMortgagesV1 target = family(values(3));
    MortgageWriteTrace first;
    ASSERT_EQ(written(target, {}, &first), std::nullopt);
    EXPECT_EQ(storedDigest(), target.digest());
    // A record made elsewhere goes in at its newest revision, then its whole history.
    const QStringList monthly = first.statements.filter(QLatin1String(mgMonthly));
    ASSERT_GE(monthly.size(), 4);
    EXPECT_TRUE(monthly.at(0).startsWith(u"INSERT INTO mortgage_records"));
    EXPECT_TRUE(monthly.at(0).contains(u",3,'active',")) << monthly.at(0).toStdString();
    for (int revision = 1; revision <= 3; ++revision) {
        EXPECT_TRUE(monthly.at(revision).startsWith(u"INSERT INTO mortgage_record_revisions"));
        EXPECT_TRUE(monthly.at(revision).contains(QStringLiteral("',%1,'").arg(revision)));
    }

    MortgageWriteTrace again;
    ASSERT_EQ(written(target, {}, &again), std::nullopt);
    EXPECT_TRUE(again.statements.isEmpty()) << again.statements.join(u'\n').toStdString();
    EXPECT_EQ(storedDigest(), target.digest());
}

TEST_F(MortgageFamilyWriteTest, AStoredRootStepsThroughEveryRevisionBeforeTheRevisionsGoIn) {
    ASSERT_EQ(written(family(values(2))), std::nullopt);
    const SharedMortgagesV1 target = family(values(5));
    MortgageWriteTrace trace;
    ASSERT_EQ(written(target, {}, &trace), std::nullopt);
    EXPECT_EQ(storedDigest(), target.digest());
    QStringList expected;
    for (int revision = 3; revision <= 5; ++revision) {
        expected << QStringLiteral("UPDATE mortgage_records ,revision=%1,").arg(revision);
    }
    for (int revision = 3; revision <= 5; ++revision) {
        expected << QStringLiteral("INSERT INTO mortgage_record_revisions ',%1,'").arg(revision);
    }
    ASSERT_EQ(trace.statements.size(), expected.size())
        << trace.statements.join(u'\n').toStdString();
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const QString& statement = trace.statements.at(index);
        const QString prefix = expected.at(index).section(u' ', 0, -2);
        EXPECT_TRUE(statement.startsWith(prefix)) << statement.toStdString();
        EXPECT_TRUE(statement.contains(expected.at(index).section(u' ', -1)))
            << statement.toStdString();
    }
}

TEST_F(MortgageFamilyWriteTest, AnObligationNeedsAReceiptForEveryVersionItSkips) {
    ASSERT_EQ(written(family(values())), std::nullopt);
    const auto obligationAt = [](int version) {
        return mgWith(mgObligationMap(),
                      {{"version", QString::number(version)},
                       {"display_name", QStringLiteral("First Bank loan v%1").arg(version)},
                       {"updated_at", QStringLiteral("2024-02-0%1T03:04:05.000Z").arg(version)}});
    };
    const auto receipt = [&](int version, const char* request) {
        CanonicalMap inner = mgWithout(obligationAt(version), "codec_version");
        inner.insert(QStringLiteral("version"), std::int64_t{version});
        inner.insert(QStringLiteral("coverage_reviewed"), std::int64_t{0});
        return value(
            "mortgage_operations",
            mgOperationMap("obligation", mgText(CanonicalMap{{"obligation", inner}}), request));
    };
    QList<SharedMortgageValueV1> target = values();
    target[0] = value("mortgage_obligations", obligationAt(3));
    target.append(receipt(3, mgWriteRequest));

    const QString before = dump();
    MortgageWriteTrace refused;
    EXPECT_EQ(written(family(target), {}, &refused),
              QStringLiteral("mortgage_obligation_receipt_requires_rebase"));
    EXPECT_TRUE(refused.starting(u"UPDATE").isEmpty());
    EXPECT_EQ(dump(), before);

    target.append(receipt(2, mgWriteRequest2));
    MortgageWriteTrace trace;
    ASSERT_EQ(written(family(target), {}, &trace), std::nullopt);
    const QStringList updates = trace.starting(u"UPDATE mortgage_obligations");
    ASSERT_EQ(updates.size(), 2);
    EXPECT_TRUE(updates.at(0).contains(u"First Bank loan v2"));
    EXPECT_TRUE(updates.at(1).contains(u"First Bank loan v3"));
    EXPECT_EQ(storedDigest(), family(target).digest());
}

TEST_F(MortgageFamilyWriteTest, RefusalsComeBeforeAnyWrite) {
    const QString block = group(QStringLiteral("Block")).id.text();
    const auto monthlyWith =
        [&](const std::function<void(domain::MortgageRecordInputFields&)>& change) {
            domain::MortgageRecordInputFields fields = mgMonthlyFields();
            change(fields);
            QList<SharedMortgageValueV1> all = values();
            all[all.size() - 2] = value("mortgage_record_revisions",
                                        mgRevisionMap(mgMonthly, mgInputText(std::move(fields))));
            all.last() = rootOf(all.at(all.size() - 2));
            return all;
        };
    QList<SharedMortgageValueV1> euroLoan = values();
    euroLoan.append(value("mortgage_obligations",
                          mgWith(mgObligationMap(mgWriteGroupLoan), {{"currency_code", "GBP"}})));
    QList<SharedMortgageValueV1> buildingLoan = values();
    buildingLoan.append(value("mortgage_obligations", mgWith(mgObligationMap(mgWriteGroupLoan),
                                                             {{"property_id", CanonicalValue()},
                                                              {"building_group_id", block}})));
    QList<SharedMortgageValueV1> documented = values();
    {
        domain::MortgageRecordInputFields fields = mgAnnualFields();
        fields.sourceAttachmentId = mgId(mgWriteStranger);
        fields.sourceRevisionId = mgId(mgWriteRequest);
        fields.sourceFingerprint = QString(64, u'a');
        documented[3] =
            value("mortgage_record_revisions", mgRevisionMap(mgAnnual, mgInputText(fields)));
        documented[2] = rootOf(documented[3]);
    }
    struct Case {
        const char* code;
        QList<SharedMortgageValueV1> target;
    };
    const Case cases[] = {
        {"mortgage_property_missing", euroLoan},
        {"mortgage_building_missing", buildingLoan},
        {"mortgage_provider_missing",
         monthlyWith([](auto& fields) { fields.providerId = mgId(mgWriteStranger); })},
        {"mortgage_obligation_scope_mismatch",
         monthlyWith([](auto& fields) { fields.obligationId = mgId(mgTaxAccount); })},
        {"mortgage_source_document_missing", documented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MortgageWriteTrace trace;
        EXPECT_EQ(written(family(c.target), {}, &trace), QString::fromLatin1(c.code));
        EXPECT_TRUE(trace.statements.isEmpty()) << trace.statements.join(u'\n').toStdString();
    }

    // A preference both kept and removed is a stale removal.
    ASSERT_EQ(written(family(values())), std::nullopt);
    const QString before = dump();
    const SharedMortgageValueV1 preference = values().at(6);
    MortgageWriteTrace trace;
    EXPECT_EQ(written(family(values()),
                      {MortgagePreferenceRemovalV1(*preference.as<SharedMortgagePreferenceV1>())},
                      &trace),
              QStringLiteral("stale_mortgage_preference_removal"));
    EXPECT_TRUE(trace.statements.isEmpty());
    EXPECT_EQ(dump(), before);
}

TEST_F(MortgageFamilyWriteTest, CurrentConfirmationsOfOneCostMustNotOverlap) {
    constexpr char nextYear[] = "01890a5d-ac96-774b-9cce-b302099a8714";
    constexpr char nextConfirmation[] = "01890a5d-ac96-774b-9cce-b302099a8715";
    // The next year's tax document, confirmed at its first revision, starting on `start`; when
    // `archived`, archived at its second.
    const auto withNextYear = [&](const char* start, bool archived) {
        const CanonicalMap tax = mgWith(mgTaxCategory(), {{"coverage_start", start},
                                                          {"coverage_end", "2024-12-30"},
                                                          {"amount_minor", "130000"}});
        domain::MortgageRecordInputFields fields = mgAnnualFields();
        fields.statementDate = mgDate("2025-01-15");
        fields.reportingYear = 2024;
        fields.coverageStart = mgDate(start);
        fields.coverageEnd = mgDate("2024-12-30");
        fields.categories = {*domain::MortgageCategoryAmount::fromJson(tax)};
        QList<SharedMortgageValueV1> all = values();
        all.append(
            value("mortgage_record_revisions", mgRevisionMap(nextYear, mgInputText(fields))));
        if (archived) {
            all.append(value("mortgage_record_revisions",
                             mgRevisionMap(nextYear, mgInputText(fields), "2", "archived")));
        }
        all.append(rootOf(all.last()));
        all.append(value(
            "mortgage_confirmations",
            mgWith(mgConfirmationMap(nextConfirmation),
                   {{"record_id", nextYear},
                    {"category_key", QStringLiteral("propertyTax:%1:%2:2024-12-30")
                                         .arg(QLatin1String(mgTaxAccount), QLatin1String(start))},
                    {"amount_json", mgText(tax)}})));
        return all;
    };
    struct Case {
        const char* start;
        bool archived;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"2023-12-31", false, QStringLiteral("mortgage_current_confirmation_overlap")},
        {"2024-01-01", false, std::nullopt},
        // A confirmation of an archived record is no longer current.
        {"2023-12-31", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.archived ? " archived" : ""));
        EXPECT_EQ(written(family(withNextYear(c.start, c.archived)), {}, nullptr, false), c.code);
    }
}

TEST_F(MortgageFamilyWriteTest, OnlyTheTargetRevisionCarriesTheReceivedCategoriesText) {
    ASSERT_EQ(written(family(values())), std::nullopt);
    // The annual document at revision 3; its root keeps the categories as they were received,
    // with the escrow keys that the sorted form leaves out when they are empty.
    QList<SharedMortgageValueV1> target = values();
    for (const char* revision : {"2", "3"}) {
        target.append(value("mortgage_record_revisions",
                            mgRevisionMap(mgAnnual, mgInputText(mgAnnualFields()), revision)));
    }
    target[2] = value("mortgage_records",
                      mgWith(mgAnnualRootMap(),
                             {{"revision", "3"},
                              {"categories_json", mgText(sync::CanonicalList{mgTaxCategory()})}}));
    MortgageWriteTrace trace;
    ASSERT_EQ(written(family(target), {}, &trace), std::nullopt);
    const QStringList updates = trace.starting(u"UPDATE mortgage_records");
    ASSERT_EQ(updates.size(), 2);
    EXPECT_FALSE(updates.at(0).contains(u"escrow_loan_ids"));
    EXPECT_TRUE(updates.at(1).contains(u"escrow_loan_ids"));
    EXPECT_EQ(storedDigest(), family(target).digest());
}

TEST_F(MortgageFamilyWriteTest, AMonthlyStatementsProviderMustBeAMortgageLender) {
    constexpr char vendor[] = "01890a5d-ac96-774b-9cce-b302099a8716";
    constexpr char lender[] = "01890a5d-ac96-774b-9cce-b302099a8718";
    for (const char* id : {vendor, lender}) {
        runStatement(db(),
                     "INSERT INTO counterparty_directory_entries VALUES (?, ?, ?, ?, ?, "
                     "'all_properties', NULL, 1, 'user', ?, ?, NULL)",
                     {QString::fromLatin1(id), portfolio.text(),
                      id == vendor ? QStringLiteral("County") : QStringLiteral("Harbor Bank"),
                      id == vendor ? QStringLiteral("county") : QStringLiteral("harbor bank"),
                      id == vendor ? QStringLiteral("vendor") : QStringLiteral("mortgage_lender"),
                      QString::fromLatin1(mgCreated), QString::fromLatin1(mgCreated)});
    }
    // The monthly statement and the annual document with the given providers.
    const auto withProviders = [&](const char* monthlyProvider, const char* annualProvider) {
        QList<SharedMortgageValueV1> all = values();
        domain::MortgageRecordInputFields monthly = mgMonthlyFields();
        monthly.providerId = mgId(monthlyProvider);
        domain::MortgageRecordInputFields annual = mgAnnualFields();
        annual.providerId = mgId(annualProvider);
        all[3] = value("mortgage_record_revisions", mgRevisionMap(mgAnnual, mgInputText(annual)));
        all[2] = rootOf(all[3]);
        all[all.size() - 2] =
            value("mortgage_record_revisions", mgRevisionMap(mgMonthly, mgInputText(monthly)));
        all.last() = rootOf(all[all.size() - 2]);
        return all;
    };
    EXPECT_EQ(written(family(withProviders(vendor, vendor))),
              QStringLiteral("mortgage_provider_missing"));
    ASSERT_EQ(written(family(withProviders(lender, vendor))), std::nullopt);
    const auto read =
        SqlMortgageRepository(gateway->database(), mgAcceptInput()).records(portfolio, true);
    ASSERT_TRUE(read.has_value());
    QStringList names;
    for (const domain::MortgageRecord& record : *read) {
        names << record.currentProviderName.value_or(QString());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("County"), QStringLiteral("Harbor Bank")}));
}

TEST_F(MortgageFamilyWriteTest, AnEstimateNeedsAConfirmedBasisOfAnEarlierYear) {
    constexpr char estimate[] = "01890a5d-ac96-774b-9cce-b302099a8717";
    // Next year's tax, estimated from the confirmed tax of the annual document's `basisVersion`.
    const auto withEstimate = [&](const char* start, std::int64_t basisVersion) {
        const CanonicalMap tax =
            mgWith(mgTaxCategory(), {{"coverage_start", start},
                                     {"coverage_end", "2024-12-31"},
                                     {"evidence", "estimate"},
                                     {"provenance", "Last year's bill"},
                                     {"estimate_basis_record_id", mgAnnual},
                                     {"estimate_basis_version", basisVersion},
                                     {"estimate_basis_kind", "priorConfirmedAnnual"}});
        domain::MortgageRecordInputFields fields = mgAnnualFields();
        fields.statementDate = mgDate("2024-02-01");
        fields.reportingYear = 2024;
        fields.coverageStart = mgDate(start);
        fields.coverageEnd = mgDate("2024-12-31");
        fields.categories = {*domain::MortgageCategoryAmount::fromJson(tax)};
        QList<SharedMortgageValueV1> all = values();
        all.append(
            value("mortgage_record_revisions", mgRevisionMap(estimate, mgInputText(fields))));
        all.append(rootOf(all.last()));
        return all;
    };
    const std::tuple<const char*, std::int64_t, std::optional<QString>> cases[] = {
        {"2024-01-01", 2, QStringLiteral("mortgage_estimate_source_missing")},
        {"2023-06-01", 1, QStringLiteral("mortgage_estimate_confirmation_missing")},
        {"2024-01-01", 1, std::nullopt},
    };
    for (const auto& [start, basisVersion, code] : cases) {
        SCOPED_TRACE(start);
        EXPECT_EQ(written(family(withEstimate(start, basisVersion))), code);
    }
}

TEST_F(MortgageFamilyWriteTest, ARemovedPreferenceIsDeleted) {
    ASSERT_EQ(written(family(values())), std::nullopt);
    QList<SharedMortgageValueV1> target = values();
    const SharedMortgageValueV1 preference = target.takeAt(6);
    ASSERT_EQ(written(family(target),
                      {MortgagePreferenceRemovalV1(*preference.as<SharedMortgagePreferenceV1>())}),
              std::nullopt);
    EXPECT_EQ(storedDigest(), family(target).digest());
}

TEST_F(MortgageFamilyWriteTest, RowWritersRefuseValuesOfAnotherKind) {
    const QList<SharedMortgageValueV1> all = values();
    using Writer = void (*)(SyncTransaction&, const SharedMortgageValueV1&);
    struct Case {
        Writer write;
        qsizetype value;
        const char* code;
    };
    const Case cases[] = {
        {&MortgageRowsV1::insertRoot, 3, "invalid_mortgage_root"},
        {&MortgageRowsV1::updateRoot, 6, "invalid_mortgage_root"},
        {&MortgageRowsV1::insertHistory, 0, "invalid_mortgage_history"},
        {&MortgageRowsV1::insertHistory, all.size() - 1, "invalid_mortgage_history"},
    };
    SyncTransaction transaction(gateway->database());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            c.write(transaction, all.at(c.value));
            ADD_FAILURE() << "written";
        } catch (const sync::SyncFailure& refused) {
            EXPECT_EQ(refused.code, QString::fromLatin1(c.code));
        }
    }
}

}  // namespace
}  // namespace corvel::data
