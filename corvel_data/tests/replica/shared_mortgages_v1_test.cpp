#include "corvel_data/replica/shared_mortgages_v1.h"

#include "corvel_data/tests/replica/mortgage_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

constexpr char mgSecondConfirmation[] = "01890a5d-ac96-774b-9cce-b302099a8708";
constexpr char mgThirdConfirmation[] = "01890a5d-ac96-774b-9cce-b302099a8709";
constexpr char mgSecondRequest[] = "01890a5d-ac96-774b-9cce-b302099a870a";

std::expected<SharedMortgagesV1, sync::SyncFailure> mgFamily(const QList<MgEntry>& entries) {
    QList<SharedMortgageValueV1> values;
    for (const auto& [entity, map] : entries) {
        auto value =
            SharedMortgageValueV1::decode(QString::fromLatin1(entity), map, mgAcceptInput());
        if (!value) {
            ADD_FAILURE() << entity << " " << value.error().code.toStdString();
            return std::unexpected(value.error());
        }
        values.append(std::move(*value));
    }
    return SharedMortgagesV1::make(mgId(mgPortfolio), values);
}

// The base family with one entry replaced (same entity and position) or added.
QList<MgEntry> mgReplaced(qsizetype index, CanonicalMap map) {
    QList<MgEntry> entries = mgBaseFamily();
    entries[index].second = std::move(map);
    return entries;
}

QList<MgEntry> mgAdded(std::initializer_list<MgEntry> added,
                       QList<MgEntry> entries = mgBaseFamily()) {
    for (const MgEntry& entry : added) {
        entries.append(entry);
    }
    return entries;
}

CanonicalMap mgObligationReceipt(const char* request, const CanonicalMap& obligation) {
    CanonicalMap inner = obligation;
    inner.remove(QStringLiteral("codec_version"));
    const CanonicalValue version = inner.value(QStringLiteral("version"));
    inner.insert(QStringLiteral("version"), version.toString()->toLongLong());
    inner.insert(QStringLiteral("coverage_reviewed"), 0);
    return mgOperationMap("obligation", mgText(CanonicalMap{{"obligation", inner}}), request);
}

QString mgMonthlyRevisionText() {
    return mgInputText(mgMonthlyFields());
}

TEST(SharedMortgagesV1Test, TheConstructorChecksThatTheTablesFormOneHistory) {
    const CanonicalMap loanV3 =
        mgWith(mgObligationMap(), {{"version", "3"}, {"display_name", "Renamed"}});
    const CanonicalMap loanV2 = mgWith(mgObligationMap(), {{"version", "2"}});
    domain::MortgageRecordInputFields manual = mgAnnualFields();
    manual.annualEntryOrigin = domain::MortgageAnnualEntryOrigin::manualCosts;
    domain::MortgageRecordInputFields sourced = mgAnnualFields();
    sourced.sourceAttachmentId = mgId(mgSecondRequest);
    sourced.sourceRevisionId = mgId(mgThirdConfirmation);
    sourced.sourceFingerprint = QString(64, u'f');
    const CanonicalMap sourcedRoot =
        mgWith(mgAnnualRootMap(), {{"revision", "2"},
                                   {"source_attachment_id", mgSecondRequest},
                                   {"source_revision_id", mgThirdConfirmation},
                                   {"source_fingerprint", QString(64, u'f')}});
    const CanonicalMap halfYear = mgWith(mgTaxCategory(), {{"coverage_end", "2023-06-30"}});
    domain::MortgageRecordInputFields twoTaxes = mgAnnualFields();
    twoTaxes.categories.append(*domain::MortgageCategoryAmount::fromJson(halfYear));
    const CanonicalMap twoTaxesRoot = mgWith(
        mgAnnualRootMap(),
        {{"categories_json", MortgagePayloadsV1::sortedCategoriesText(twoTaxes.categories)}});
    const auto supersedes = [](const char* id) { return QStringLiteral("[\"%1\"]").arg(id); };
    const CanonicalMap halfConfirmation =
        mgWith(mgConfirmationMap(mgSecondConfirmation, supersedes(mgConfirmation)),
               {{"category_key", domain::MortgageCategoryAmount::fromJson(halfYear)->key()},
                {"amount_json", mgText(halfYear)}});
    struct Case {
        const char* name;
        QList<MgEntry> entries;
        const char* code;  // nullptr: the family is built
    };
    const Case cases[] = {
        {"the base family", mgBaseFamily(), nullptr},
        {"no rows", {}, nullptr},
        {"one value twice", mgAdded({{"mortgage_obligations", mgObligationMap()}}),
         "invalid_mortgage_identity"},
        {"a value of another portfolio",
         mgReplaced(8, mgWith(mgPreferenceMap(), {{"portfolio_id", mgLoan}})),
         "invalid_mortgage_identity"},
        {"revisions 1 and 3 without 2",
         mgAdded({{"mortgage_record_revisions",
                   mgRevisionMap(mgMonthly, mgMonthlyRevisionText(), "3")}},
                 mgReplaced(2, mgWith(mgMonthlyRootMap(), {{"revision", "3"}}))),
         "mortgage_revision_history_incomplete"},
        {"a revision after a deleted one",
         mgAdded({{"mortgage_record_revisions",
                   mgRevisionMap(mgMonthly, mgMonthlyRevisionText(), "2", "deleted")},
                  {"mortgage_record_revisions",
                   mgRevisionMap(mgMonthly, mgMonthlyRevisionText(), "3")}},
                 mgReplaced(2, mgWith(mgMonthlyRootMap(), {{"revision", "3"}}))),
         "mortgage_revision_history_incomplete"},
        {"a revision beyond the root",
         mgAdded({{"mortgage_record_revisions",
                   mgRevisionMap(mgMonthly, mgMonthlyRevisionText(), "4")}}),
         "mortgage_revision_parent_mismatch"},
        {"a revision created at another instant",
         mgReplaced(3, mgWith(mgRevisionMap(mgMonthly, mgMonthlyRevisionText()),
                              {{"created_at", "2024-03-02T10:00:00.001Z"}})),
         "mortgage_revision_parent_mismatch"},
        {"a root whose notes differ from its revision",
         mgReplaced(2, mgWith(mgMonthlyRootMap(), {{"notes", "April"}})),
         "mortgage_current_revision_mismatch"},
        {"a manual revision after a document",
         mgAdded({{"mortgage_record_revisions", mgRevisionMap(mgAnnual, mgInputText(manual), "2")}},
                 mgReplaced(4, mgWith(mgAnnualRootMap(), {{"revision", "2"}}))),
         "mortgage_annual_origin_changed"},
        {"a sourced document after a manual entry",
         mgAdded(
             {{"mortgage_record_revisions", mgRevisionMap(mgAnnual, mgInputText(sourced), "2")}},
             [&] {
                 auto entries = mgReplaced(4, sourcedRoot);
                 entries[5].second = mgRevisionMap(mgAnnual, mgInputText(manual));
                 return entries;
             }()),
         nullptr},
        {"a save receipt of a missing revision",
         mgReplaced(7, mgOperationMap(
                           "save", QStringLiteral(R"({"id":"%1","revision":5})").arg(mgMonthly))),
         "mortgage_receipt_revision_missing"},
        {"a confirm receipt of a missing confirmation",
         mgReplaced(7, mgOperationMap("confirm", QStringLiteral(R"({"ids":["%1"]})").arg(mgLoan))),
         "mortgage_receipt_confirmation_missing"},
        {"an earlier obligation receipt",
         mgAdded({{"mortgage_operations", mgObligationReceipt(mgSecondRequest, loanV2)}},
                 mgReplaced(0, loanV3)),
         nullptr},
        {"a receipt of the current version with other content",
         mgAdded(
             {{"mortgage_operations",
               mgObligationReceipt(mgSecondRequest, mgWith(loanV3, {{"display_name", "Old"}}))}},
             mgReplaced(0, loanV3)),
         "mortgage_obligation_receipt_mismatch"},
        {"two receipts of one version",
         mgAdded({{"mortgage_operations", mgObligationReceipt(mgSecondRequest, loanV2)},
                  {"mortgage_operations",
                   mgObligationReceipt(mgThirdConfirmation,
                                       mgWith(loanV2, {{"display_name", "Other"}}))}},
                 mgReplaced(0, loanV3)),
         "mortgage_obligation_revision_collision"},
        {"a receipt ahead of the obligation",
         mgAdded({{"mortgage_operations",
                   mgObligationReceipt(mgSecondRequest, mgWith(loanV3, {{"version", "4"}}))}},
                 mgReplaced(0, loanV3)),
         "mortgage_obligation_receipt_missing_parent"},
        {"a receipt of another currency",
         mgAdded(
             {{"mortgage_operations",
               mgObligationReceipt(mgSecondRequest, mgWith(loanV2, {{"currency_code", "EUR"}}))}},
             mgReplaced(0, loanV3)),
         "mortgage_obligation_identity_changed"},
        {"a preference set by an annual document",
         mgReplaced(8, mgWith(mgPreferenceMap(), {{"source_record_id", mgAnnual}})),
         "mortgage_preference_source_mismatch"},
        {"a preference with another flag",
         mgReplaced(8, mgWith(mgPreferenceMap(), {{"include_principal_in_estimates", true}})),
         "mortgage_preference_source_mismatch"},
        {"a preference of another instant",
         mgReplaced(8, mgWith(mgPreferenceMap(), {{"updated_at", mgCreated}})),
         "mortgage_preference_source_mismatch"},
        {"a confirmation of another amount",
         mgReplaced(6, mgWith(mgConfirmationMap(),
                              {{"amount_json",
                                mgText(mgWith(mgTaxCategory(), {{"amount_minor", "1"}}))}})),
         "mortgage_confirmation_source_mismatch"},
        {"a confirmation of a monthly statement",
         mgReplaced(6, mgWith(mgConfirmationMap(), {{"record_id", mgMonthly}})),
         "mortgage_confirmation_source_mismatch"},
        {"superseding a confirmation of another coverage",
         mgAdded({{"mortgage_confirmations", halfConfirmation}},
                 [&] {
                     auto entries = mgReplaced(4, twoTaxesRoot);
                     entries[5].second = mgRevisionMap(mgAnnual, mgInputText(twoTaxes));
                     return entries;
                 }()),
         "mortgage_supersession_parent_mismatch"},
        {"a chain of supersessions",
         mgAdded({{"mortgage_confirmations",
                   mgConfirmationMap(mgSecondConfirmation, supersedes(mgConfirmation))},
                  {"mortgage_confirmations",
                   mgConfirmationMap(mgThirdConfirmation, supersedes(mgSecondConfirmation))}}),
         nullptr},
        {"two confirmations superseding each other",
         mgAdded(
             {{"mortgage_confirmations",
               mgConfirmationMap(mgSecondConfirmation, supersedes(mgConfirmation))}},
             mgReplaced(6, mgConfirmationMap(mgConfirmation, supersedes(mgSecondConfirmation)))),
         "mortgage_supersession_cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto family = mgFamily(c.entries);
        ASSERT_EQ(family.has_value(), c.code == nullptr)
            << (family ? "" : family.error().code.toStdString());
        if (!family) {
            EXPECT_EQ(family.error().code, QString::fromLatin1(c.code));
        }
    }
}

TEST(SharedMortgagesV1Test, ValuesAreKeptInEntityKeyOrder) {
    auto family = mgFamily(mgBaseFamily());
    ASSERT_TRUE(family.has_value());
    ASSERT_EQ(family->values().size(), mgBaseFamily().size());
    QStringList entities;
    for (qsizetype i = 1; i < family->values().size(); ++i) {
        EXPECT_LT(family->values()[i - 1].entityKey(), family->values()[i].entityKey());
    }
    for (const auto& value : family->values()) {
        if (entities.isEmpty() || entities.last() != value.entity()) {
            entities << value.entity();
        }
    }
    EXPECT_EQ(entities, (QStringList{"mortgage_confirmations", "mortgage_obligations",
                                     "mortgage_operations", "mortgage_property_preferences",
                                     "mortgage_record_revisions", "mortgage_records"}));
}

SharedMortgageValueV1 mgValue(const char* entity, const CanonicalMap& map) {
    return *SharedMortgageValueV1::decode(QString::fromLatin1(entity), map, mgAcceptInput());
}

QList<MgEntry> mgWithoutEntry(qsizetype index) {
    QList<MgEntry> entries = mgBaseFamily();
    entries.removeAt(index);
    return entries;
}

MortgagePreferenceRemovalV1 mgRemoval(const CanonicalMap& map = mgPreferenceMap()) {
    return MortgagePreferenceRemovalV1(*SharedMortgagePreferenceV1::decode(map));
}

TEST(SharedMortgagesV1Test, ChangesSinceEmitsNewAndChangedValuesThenRemovals) {
    const auto base = *mgFamily(mgBaseFamily());
    const auto withoutPreference = *mgFamily(mgWithoutEntry(8));
    EXPECT_TRUE(base.changesSince(base)->isEmpty());
    EXPECT_EQ(base.digest(), mgFamily(mgBaseFamily())->digest());
    EXPECT_NE(base.digest(), withoutPreference.digest());

    const auto gained = base.changesSince(withoutPreference);
    ASSERT_TRUE(gained.has_value());
    ASSERT_EQ(gained->size(), 1);
    EXPECT_EQ(gained->first(),
              mgValue("mortgage_property_preferences", mgPreferenceMap()).change());

    // A lost preference travels as a delete, after every set change.
    const CanonicalMap renamed =
        mgWith(mgObligationMap(), {{"version", "2"}, {"display_name", "B"}});
    const auto renamedWithout = *mgFamily([] {
        auto entries =
            mgReplaced(0, mgWith(mgObligationMap(), {{"version", "2"}, {"display_name", "B"}}));
        entries.removeAt(8);
        return entries;
    }());
    const auto removals = renamedWithout.preferenceRemovalsSince(base);
    ASSERT_EQ(removals.size(), 1);
    const auto lost = renamedWithout.changesSince(base, removals);
    ASSERT_TRUE(lost.has_value());
    ASSERT_EQ(lost->size(), 2);
    EXPECT_EQ(lost->at(0), mgValue("mortgage_obligations", renamed).change());
    EXPECT_EQ(lost->at(1).value(QStringLiteral("action")), CanonicalValue("delete"));
    EXPECT_TRUE(lost->at(1).value(QStringLiteral("value")).isNull());
    EXPECT_EQ(lost->at(1).value(QStringLiteral("key")),
              CanonicalValue(CanonicalMap{{"property_id", mgListing}}));

    struct Case {
        const char* name;
        QList<MgEntry> newer;
        QList<MortgagePreferenceRemovalV1> removals;
        const char* code;
    };
    const Case cases[] = {
        {"a preference lost without its removal",
         mgWithoutEntry(8),
         {},
         "mortgage_history_omitted"},
        {"an operation lost",
         mgWithoutEntry(7),
         {mgRemoval()},
         "stale_mortgage_preference_removal"},
        {"an operation lost without removals", mgWithoutEntry(7), {}, "mortgage_history_omitted"},
        {"a confirmation lost", mgWithoutEntry(6), {}, "mortgage_history_omitted"},
        {"one removal twice",
         mgWithoutEntry(8),
         {mgRemoval(), mgRemoval()},
         "stale_mortgage_preference_removal"},
        {"a removal of a preference still held",
         mgBaseFamily(),
         {mgRemoval()},
         "stale_mortgage_preference_removal"},
        {"a removal of another listing",
         mgWithoutEntry(8),
         {mgRemoval(mgWith(mgPreferenceMap(), {{"property_id", mgLoan}}))},
         "stale_mortgage_preference_removal"},
        {"a removal that differs from the previous preference",
         mgWithoutEntry(8),
         {mgRemoval(mgWith(mgPreferenceMap(), {{"source_revision", "2"}}))},
         "stale_mortgage_preference_removal"},
        {"a removal of another portfolio",
         mgWithoutEntry(8),
         {mgRemoval(mgWith(mgPreferenceMap(), {{"portfolio_id", mgLoan}}))},
         "stale_mortgage_preference_removal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto newer = mgFamily(c.newer);
        ASSERT_TRUE(newer.has_value());
        auto changes = newer->changesSince(base, c.removals);
        ASSERT_FALSE(changes.has_value());
        EXPECT_EQ(changes.error().code, QString::fromLatin1(c.code));
    }
    auto otherPortfolio = SharedMortgagesV1::make(mgId(mgLoan), {});
    EXPECT_EQ(otherPortfolio->changesSince(base).error().code,
              QStringLiteral("wrong_mortgage_portfolio"));
}

TEST(SharedMortgagesV1Test, ChangedValuesOnlyMoveForward) {
    const CanonicalMap receipt =
        mgOperationMap("save", QStringLiteral(R"({"id":"%1","revision":1})").arg(mgMonthly));
    struct Case {
        const char* name;
        const char* entity;
        CanonicalMap before;
        CanonicalMap after;
        const char* code;  // nullptr: allowed
    };
    const Case cases[] = {
        {"a renamed obligation of the next version", "mortgage_obligations", mgObligationMap(),
         mgWith(mgObligationMap(), {{"version", "2"}, {"display_name", "Renamed"}}), nullptr},
        {"a renamed obligation of the same version", "mortgage_obligations", mgObligationMap(),
         mgWith(mgObligationMap(), {{"display_name", "Renamed"}}),
         "mortgage_obligation_requires_rebase"},
        {"an obligation of another currency", "mortgage_obligations", mgObligationMap(),
         mgWith(mgObligationMap(), {{"version", "5"}, {"currency_code", "EUR"}}),
         "mortgage_obligation_identity_changed"},
        {"a root deleted at a later revision", "mortgage_records", mgMonthlyRootMap(),
         mgWith(mgMonthlyRootMap(), {{"revision", "3"}, {"state", "deleted"}}), nullptr},
        {"a deleted root changed again", "mortgage_records",
         mgWith(mgMonthlyRootMap(), {{"revision", "3"}, {"state", "deleted"}}),
         mgWith(mgMonthlyRootMap(), {{"revision", "4"}, {"state", "active"}}),
         "mortgage_revision_requires_rebase"},
        {"a root changed without a revision", "mortgage_records", mgMonthlyRootMap(),
         mgWith(mgMonthlyRootMap(), {{"notes", "April"}}), "mortgage_revision_requires_rebase"},
        {"a preference of another source", "mortgage_property_preferences", mgPreferenceMap(),
         mgWith(mgPreferenceMap(),
                {{"source_revision", "4"}, {"include_principal_in_estimates", true}}),
         nullptr},
        {"a receipt with another result", "mortgage_operations", receipt,
         mgWith(receipt,
                {{"result_json", QStringLiteral(R"({"id":"%1","revision":2})").arg(mgMonthly)}}),
         "mortgage_history_immutable"},
        {"a revision rewritten", "mortgage_record_revisions",
         mgRevisionMap(mgMonthly, mgInputText(mgMonthlyFields())),
         mgWith(mgRevisionMap(mgMonthly, mgInputText(mgMonthlyFields())), {{"state", "archived"}}),
         "mortgage_history_immutable"},
        {"a confirmation rewritten", "mortgage_confirmations", mgConfirmationMap(),
         mgWith(mgConfirmationMap(), {{"confirmed_at", mgCreated}}), "mortgage_history_immutable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SharedMortgagesV1::verifyValueTransitions({mgValue(c.entity, c.before)},
                                                                      {mgValue(c.entity, c.after)});
        ASSERT_EQ(result.has_value(), c.code == nullptr);
        if (!result) {
            EXPECT_EQ(result.error().code, QString::fromLatin1(c.code));
        }
    }
}

}  // namespace
}  // namespace corvel::data
