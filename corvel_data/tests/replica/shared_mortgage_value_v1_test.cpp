#include "corvel_data/replica/shared_mortgage_value_v1.h"

#include "corvel_data/tests/replica/mortgage_fixtures.h"
#include "corvel_data/tests/replica/replica_mutations.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

struct MgEntityCase {
    const char* entity;
    CanonicalMap map;
    CanonicalMap key;
};

QList<MgEntityCase> mgEntityCases() {
    return {
        {"mortgage_obligations", mgObligationMap(), CanonicalMap{{"id", mgLoan}}},
        {"mortgage_records", mgMonthlyRootMap(), CanonicalMap{{"id", mgMonthly}}},
        {"mortgage_records", mgAnnualRootMap(), CanonicalMap{{"id", mgAnnual}}},
        {"mortgage_record_revisions",
         mgRevisionMap(mgMonthly, mgInputText(mgMonthlyFields()), "12"),
         CanonicalMap{{"record_id", mgMonthly}, {"revision", "12"}}},
        {"mortgage_confirmations", mgConfirmationMap(), CanonicalMap{{"id", mgConfirmation}}},
        {"mortgage_operations",
         mgOperationMap("save", QStringLiteral(R"({"revision": 1, "id": "%1"})").arg(mgMonthly)),
         CanonicalMap{{"portfolio_id", mgPortfolio}, {"request_id", mgRequest}}},
        {"mortgage_property_preferences", mgPreferenceMap(),
         CanonicalMap{{"property_id", mgListing}}},
    };
}

CanonicalMap mgChange(const char* entity, const CanonicalMap& key, const CanonicalMap& value) {
    return CanonicalMap{{"entity", entity}, {"key", key},     {"unit", "record"},
                        {"action", "set"},  {"value", value}, {"blobs", CanonicalList{}}};
}

QString mgDecodeCode(const char* entity, const CanonicalMap& map) {
    auto value = SharedMortgageValueV1::decode(QString::fromLatin1(entity), map, mgAcceptInput());
    return value ? QString() : value.error().code;
}

TEST(SharedMortgageValueV1Test, EveryEntityRoundTripsThroughItsChange) {
    for (const MgEntityCase& c : mgEntityCases()) {
        SCOPED_TRACE(c.entity);
        auto value =
            SharedMortgageValueV1::decode(QString::fromLatin1(c.entity), c.map, mgAcceptInput());
        ASSERT_TRUE(value.has_value()) << value.error().code.toStdString();
        EXPECT_EQ(value->content(), c.map);
        EXPECT_EQ(value->key(), c.key);
        EXPECT_EQ(value->portfolioId(), mgId(mgPortfolio));
        const QString prefix = QString::fromLatin1(c.entity) + u':';
        EXPECT_TRUE(value->entityKey().startsWith(prefix));
        EXPECT_EQ(value->entityKey().size(), prefix.size() + 64);
        // The key travels in any member order.
        CanonicalMap reversed;
        for (auto it = c.key.members().crbegin(); it != c.key.members().crend(); ++it) {
            reversed.insert(it->first, it->second);
        }
        auto back = SharedMortgageValueV1::decodeChange(mgChange(c.entity, reversed, c.map),
                                                        mgAcceptInput());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->entityKey(), value->entityKey());
        EXPECT_EQ(back->digest(), value->digest());
        EXPECT_EQ(back->change(), value->change());
    }
}

TEST(SharedMortgageValueV1Test, ChangesOtherThanARecordSetAreRefused) {
    const CanonicalMap key{{"property_id", mgListing}};
    const CanonicalMap good = mgChange("mortgage_property_preferences", key, mgPreferenceMap());
    const CanonicalMap cases[] = {
        mgWith(good, {{"unit", "configuration"}}),
        mgWith(good, {{"action", "delete"}}),
        mgWith(good, {{"blobs", CanonicalList{QString(64, u'a')}}}),
        mgWith(good, {{"key", CanonicalMap{{"property_id", mgLoan}}}}),
        mgWith(good, {{"entity", "mortgage_preferences"}}),
        mgWith(good, {{"value", mgWith(mgPreferenceMap(), {{"source_revision", "0"}})}}),
    };
    ASSERT_TRUE(SharedMortgageValueV1::decodeChange(good, mgAcceptInput()).has_value());
    for (const CanonicalMap& change : cases) {
        auto value = SharedMortgageValueV1::decodeChange(change, mgAcceptInput());
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().code, QStringLiteral("invalid_mortgage_change"));
    }
}

TEST(SharedMortgageValueV1Test, CodecVersionIsTheFamilysOwnFailureOnlyWhenCalledDirectly) {
    const CanonicalMap map = mgWith(mgPreferenceMap(), {{"codec_version", "2"}});
    EXPECT_EQ(mgDecodeCode("mortgage_property_preferences", map),
              QStringLiteral("invalid_mortgage_value"));
    EXPECT_EQ(SharedMortgagePreferenceV1::decode(map).error().code,
              QStringLiteral("mortgage_codec_version"));
    EXPECT_EQ(
        SharedMortgagePreferenceV1::decode(mgWithout(mgPreferenceMap(), "updated_at")).error().code,
        QStringLiteral("unknown_or_missing_field"));
}

TEST(SharedMortgageValueV1Test, RootsFollowTheRulesOfTheirKind) {
    struct Case {
        const char* name;
        CanonicalMap map;
        const char* code;  // nullptr: decodes
    };
    const CanonicalMap monthly = mgMonthlyRootMap();
    const CanonicalMap annual = mgAnnualRootMap();
    const Case cases[] = {
        {"monthly without principal", mgWith(monthly, {{"principal_minor", CanonicalValue()}}),
         nullptr},
        {"monthly with zero principal", mgWith(monthly, {{"principal_minor", "0"}}), nullptr},
        {"monthly without escrow", mgWith(monthly, {{"escrow_minor", CanonicalValue()}}),
         "invalid_monthly_mortgage"},
        {"monthly with a reporting year", mgWith(monthly, {{"reporting_year", "2024"}}),
         "invalid_monthly_mortgage"},
        {"annual across the year end",
         mgWith(annual, {{"coverage_start", "2022-12-01"}, {"coverage_end", "2023-11-30"}}),
         nullptr},
        {"annual of another year",
         mgWith(annual, {{"coverage_start", "2022-01-01"}, {"coverage_end", "2022-12-31"}}),
         "invalid_annual_mortgage"},
        {"annual of year 10000", mgWith(annual, {{"reporting_year", "10000"}}),
         "invalid_annual_mortgage"},
        {"both targets", mgWith(monthly, {{"building_group_id", mgLoan}}),
         "invalid_mortgage_scope"},
        {"attachment without fingerprint", mgWith(monthly, {{"source_attachment_id", mgLoan}}),
         "invalid_mortgage_scope"},
        {"notes of 2000 units", mgWith(monthly, {{"notes", QString(2000, u'n')}}), nullptr},
        {"empty notes", mgWith(monthly, {{"notes", ""}}), nullptr},
        {"notes of 2001 units", mgWith(monthly, {{"notes", QString(2001, u'n')}}), ""},
        {"blank provider label", mgWith(monthly, {{"provider_label", "   "}}), ""},
        {"provider label of 161 units", mgWith(monthly, {{"provider_label", QString(161, u'p')}}),
         ""},
        {"principal with a leading zero", mgWith(monthly, {{"principal_minor", "030000"}}), ""},
        {"lower-case currency", mgWith(monthly, {{"currency_code", "usd"}}), ""},
        {"instant without milliseconds", mgWith(monthly, {{"created_at", "2024-03-02T10:00:00Z"}}),
         ""},
        {"categories not in a list", mgWith(annual, {{"categories_json", "{}"}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = SharedMortgageRootV1::decode(c.map);
        ASSERT_EQ(value.has_value(), c.code == nullptr);
        if (!value) {
            EXPECT_EQ(value.error().code, QString::fromLatin1(c.code));
        }
    }
}

TEST(SharedMortgageValueV1Test, CategoryObjectsAreComparedWithTheirNormalisedForm) {
    struct Case {
        const char* name;
        CanonicalList categories;
        const char* code;  // nullptr: decodes
    };
    const CanonicalMap tax = mgTaxCategory();
    CanonicalList many;
    for (int i = 0; i < 65; ++i) {
        many.append(
            mgWith(tax, {{"obligation_id", QStringLiteral("01890a5d-ac96-774b-9cce-b302099a88%1")
                                               .arg(i, 2, 10, QLatin1Char('0'))}}));
    }
    const CanonicalList sixtyFour = many.mid(0, 64);
    QStringList loans;
    CanonicalList loanTexts;
    for (int i = 0; i < 33; ++i) {
        loans << QStringLiteral("01890a5d-ac96-774b-9cce-b302099a89%1")
                     .arg(i, 2, 10, QLatin1Char('0'));
    }
    loans.sort();
    for (const QString& loan : loans) {
        loanTexts.append(loan);
    }
    const CanonicalMap escrowed = mgWith(tax, {{"payment_funding", "escrow"}});
    const Case cases[] = {
        {"64 categories", sixtyFour, nullptr},
        {"65 categories", many, ""},
        {"the same key twice", CanonicalList{tax, tax}, ""},
        {"amount with a leading zero", CanonicalList{mgWith(tax, {{"amount_minor", "0120000"}})},
         ""},
        {"escrow loans out of order",
         CanonicalList{mgWith(escrowed, {{"escrow_loan_ids", CanonicalList{loans[1], loans[0]}}})},
         ""},
        {"escrow loans in order",
         CanonicalList{mgWith(escrowed, {{"escrow_loan_ids", CanonicalList{loans[0], loans[1]}}})},
         nullptr},
        {"funding left out", CanonicalList{mgWithout(tax, "payment_funding")}, nullptr},
        {"funding as null", CanonicalList{mgWith(tax, {{"payment_funding", CanonicalValue()}})},
         ""},
        {"an additional key", CanonicalList{mgWith(tax, {{"color", "red"}})},
         "unknown_mortgage_payload_field"},
        {"reviewed no-cost period of zero",
         CanonicalList{mgWith(tax, {{"no_cost_period_reviewed", true}, {"amount_minor", "0"}})},
         nullptr},
        {"reviewed no-cost period without amount",
         CanonicalList{
             mgWith(tax, {{"no_cost_period_reviewed", true}, {"amount_minor", CanonicalValue()}})},
         "invalid_mortgage_category"},
        {"33 escrow loans", CanonicalList{mgWith(escrowed, {{"escrow_loan_ids", loanTexts}})},
         "invalid_mortgage_category"},
        {"funding with an estimate",
         CanonicalList{mgWith(tax, {{"payment_funding", "direct"}, {"evidence", "amountDue"}})},
         "invalid_mortgage_category"},
        {"not an object", CanonicalList{CanonicalValue("tax")}, "expected_object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto categories = MortgagePayloadsV1::categories(mgText(c.categories));
        ASSERT_EQ(categories.has_value(), c.code == nullptr);
        if (!categories) {
            EXPECT_EQ(categories.error().code, QString::fromLatin1(c.code));
        }
    }
}

TEST(SharedMortgageValueV1Test, RevisionInputsAreReadInTheirNormalisedForm) {
    domain::MortgageRecordInputFields annual = mgAnnualFields();
    const CanonicalMap written = domain::MortgageRecordInput(annual).toJson();
    CanonicalMap otherTax = mgTaxCategory();
    otherTax.insert(QStringLiteral("category"), "propertyInsurance");
    CanonicalMap twoCategories =
        mgWith(written, {{"categories", CanonicalList{mgTaxCategory(), otherTax}}});
    struct Case {
        const char* name;
        CanonicalMap input;
        const char* code;  // nullptr: decodes
    };
    const Case cases[] = {
        {"as written", written, nullptr},
        {"payment details as null", mgWith(written, {{"payment_details", CanonicalValue()}}),
         nullptr},
        {"payment details as an empty list",
         mgWith(written, {{"payment_details", CanonicalList{}}}), nullptr},
        {"categories out of key order", twoCategories, ""},
        {"an unknown key", mgWith(written, {{"colour", "red"}}), "unknown_mortgage_payload_field"},
        {"reporting year as text", mgWith(written, {{"reporting_year", "2023"}}), ""},
        {"no categories", mgWith(written, {{"categories", CanonicalList{}}}),
         "invalid_annual_mortgage"},
        {"category outside the coverage",
         mgWith(written, {{"categories", CanonicalList{mgWith(mgTaxCategory(),
                                                              {{"coverage_end", "2024-01-31"}})}}}),
         "invalid_mortgage_category_scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = SharedMortgageRevisionV1::decode(mgRevisionMap(mgAnnual, mgText(c.input)),
                                                      mgAcceptInput());
        ASSERT_EQ(value.has_value(), c.code == nullptr);
        if (!value) {
            EXPECT_EQ(value.error().code, QString::fromLatin1(c.code));
        }
    }
    // The engine's checks run last, and their failure passes through.
    const MortgageInputCheck refuse = [](const domain::MortgageRecordInput&,
                                         const domain::DomainId&, const domain::DomainId& record,
                                         std::int64_t revision) -> sync::ProtocolCheck {
        EXPECT_EQ(record, mgId(mgAnnual));
        EXPECT_EQ(revision, 1);
        return sync::protocolFailure(QStringLiteral("mortgage_rental_use_invalid"));
    };
    EXPECT_EQ(SharedMortgageRevisionV1::decode(mgRevisionMap(mgAnnual, mgText(written)), refuse)
                  .error()
                  .code,
              QStringLiteral("mortgage_rental_use_invalid"));
}

TEST(SharedMortgageValueV1Test, ConfirmationsAndReceiptsRefuseWhatTheyCannotMean) {
    const CanonicalMap tax = mgTaxCategory();
    struct Case {
        const char* name;
        const char* entity;
        CanonicalMap map;
        const char* code;  // nullptr: decodes
    };
    const Case cases[] = {
        {"superseding itself", "mortgage_confirmations",
         mgConfirmationMap(mgConfirmation, QStringLiteral("[\"%1\"]").arg(mgConfirmation)),
         "invalid_mortgage_confirmation"},
        {"confirming an estimate", "mortgage_confirmations",
         mgWith(mgConfirmationMap(),
                {{"amount_json",
                  mgText(mgWith(tax, {{"evidence", "estimate"},
                                      {"estimate_basis_kind", "documentProjection"}}))}}),
         "invalid_mortgage_confirmation"},
        {"confirming no amount", "mortgage_confirmations",
         mgWith(mgConfirmationMap(),
                {{"amount_json", mgText(mgWith(tax, {{"amount_minor", CanonicalValue()}}))}}),
         "invalid_mortgage_confirmation"},
        {"another category key", "mortgage_confirmations",
         mgWith(mgConfirmationMap(), {{"category_key", "propertyTax"}}),
         "invalid_mortgage_confirmation"},
        {"superseding one other", "mortgage_confirmations",
         mgConfirmationMap(mgConfirmation, QStringLiteral("[\"%1\"]").arg(mgLoan)), nullptr},
        {"confirm receipt without ids", "mortgage_operations",
         mgOperationMap("confirm", "{\"ids\":[]}"), ""},
        {"confirm receipt", "mortgage_operations",
         mgOperationMap("confirm", QStringLiteral("{\"ids\":[\"%1\"]}").arg(mgConfirmation)),
         nullptr},
        {"save receipt with a text revision", "mortgage_operations",
         mgOperationMap("save",
                        QStringLiteral("{\"id\":\"%1\",\"revision\":\"1\"}").arg(mgMonthly)),
         ""},
        {"state receipt of revision 0", "mortgage_operations",
         mgOperationMap("state", QStringLiteral("{\"id\":\"%1\",\"revision\":0}").arg(mgMonthly)),
         ""},
        {"save receipt with another key", "mortgage_operations",
         mgOperationMap("save", QStringLiteral("{\"id\":\"%1\",\"rev\":1}").arg(mgMonthly)),
         "unknown_or_missing_field"},
        {"unknown operation", "mortgage_operations", mgOperationMap("merge", "{}"), ""},
    };
    CanonicalMap receipt = mgObligationMap();
    receipt.remove(QStringLiteral("codec_version"));
    receipt.remove(QStringLiteral("building_group_id"));
    receipt.insert(QStringLiteral("version"), 2);
    receipt.insert(QStringLiteral("coverage_reviewed"), 0);
    const CanonicalMap obligation =
        mgOperationMap("obligation", mgText(CanonicalMap{{"obligation", receipt}}));
    const CanonicalMap reviewedTrue = mgOperationMap(
        "obligation",
        mgText(CanonicalMap{{"obligation", mgWith(receipt, {{"coverage_reviewed", true}})}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = mgDecodeCode(c.entity, c.map);
        EXPECT_EQ(code.isEmpty(), c.code == nullptr);
        if (c.code != nullptr) {
            const auto direct = QString::fromLatin1(c.entity) == u"mortgage_operations"
                                    ? SharedMortgageOperationV1::decode(c.map).error().code
                                    : SharedMortgageConfirmationV1::decode(c.map).error().code;
            EXPECT_EQ(direct, QString::fromLatin1(c.code));
        }
    }
    auto decoded = SharedMortgageOperationV1::decode(obligation);
    ASSERT_TRUE(decoded.has_value());
    const auto* held = std::get_if<MortgageObligationReceiptV1>(&decoded->fields().receipt);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->obligation.record().version, 2);
    EXPECT_FALSE(SharedMortgageOperationV1::decode(reviewedTrue).has_value());
    const CanonicalMap versioned = mgOperationMap(
        "obligation",
        mgText(CanonicalMap{{"obligation", mgWith(receipt, {{"codec_version", "1"}})}}));
    EXPECT_FALSE(SharedMortgageOperationV1::decode(versioned).has_value());
}

TEST(SharedMortgageValueV1Test, ContentsWriteAbsentFieldsAsNullAndCountersAsText) {
    auto obligation = SharedMortgageObligationV1::decode(mgObligationMap());
    ASSERT_TRUE(obligation.has_value());
    EXPECT_TRUE(obligation->content().value(QStringLiteral("coverage_start")).isNull());
    EXPECT_EQ(obligation->content().value(QStringLiteral("coverage_reviewed")),
              CanonicalValue(false));
    auto withoutPrincipal = SharedMortgageRootV1::decode(
        mgWith(mgMonthlyRootMap(), {{"principal_minor", CanonicalValue()}}));
    ASSERT_TRUE(withoutPrincipal.has_value());
    EXPECT_TRUE(withoutPrincipal->content().value(QStringLiteral("principal_minor")).isNull());

    // Roots that hold the same categories written differently are different content with the
    // same facts.
    auto annual = SharedMortgageRootV1::decode(mgAnnualRootMap());
    const QString spaced = QStringLiteral(" [ %1 ] ")
                               .arg(mgText(mgWithout(mgWithout(mgTaxCategory(), "escrow_loan_ids"),
                                                     "escrow_coverage_complete_reviewed")));
    auto respaced =
        SharedMortgageRootV1::decode(mgWith(mgAnnualRootMap(), {{"categories_json", spaced}}));
    ASSERT_TRUE(annual.has_value());
    ASSERT_TRUE(respaced.has_value());
    EXPECT_NE(SharedMortgageValueV1(*annual).digest(), SharedMortgageValueV1(*respaced).digest());
    EXPECT_EQ(SharedMortgageValueV1(*annual).entityKey(),
              SharedMortgageValueV1(*respaced).entityKey());
    EXPECT_EQ(mortgageRootFacts(*annual), mortgageRootFacts(*respaced));

    // A root derived from its revision has the facts of the stored root.
    auto revision = SharedMortgageRevisionV1::decode(
        mgRevisionMap(mgAnnual, mgInputText(mgAnnualFields())), mgAcceptInput());
    ASSERT_TRUE(revision.has_value());
    EXPECT_EQ(mortgageRootFacts(mortgageRootFromRevision(*revision)), mortgageRootFacts(*annual));
    EXPECT_EQ(mortgageRootFromRevision(*revision, spaced).content(), respaced->content());
}

TEST(SharedMortgageValueV1Test, ObligationIdentityComparesOnlyTheFieldsThatNeverChange) {
    const auto base = *SharedMortgageObligationV1::decode(mgObligationMap());
    const std::pair<const char*, CanonicalValue> changes[] = {
        {"display_name", "Renamed"},
        {"version", "3"},
        {"currency_code", "EUR"},
        {"kind", "propertyTax"},
        {"created_at", "2024-01-02T03:04:05.001Z"},
    };
    for (const auto& [field, value] : changes) {
        SCOPED_TRACE(field);
        const auto other =
            *SharedMortgageObligationV1::decode(mgWith(mgObligationMap(), {{field, value}}));
        const bool identity = QByteArray(field) != "display_name" && QByteArray(field) != "version";
        const auto result = mortgageObligationIdentity(base, other);
        EXPECT_EQ(result.has_value(), !identity);
        if (!result) {
            EXPECT_EQ(result.error().code, QStringLiteral("mortgage_obligation_identity_changed"));
        }
    }
}

TEST(SharedMortgageValueV1Test, MutatedChangesAndPayloadsFailOnlyWithTheFamilyCodes) {
    testing::ReplicaMutator mutator({mgPortfolio, mgMonthly, "monthlyStatement", "mortgage_records",
                                     "propertyTax", "2023-01-01", "0"});
    for (const MgEntityCase& c : mgEntityCases()) {
        SCOPED_TRACE(c.entity);
        const CanonicalMap change = mgChange(c.entity, c.key, c.map);
        for (int round = 0; round < 200; ++round) {
            const auto decoded =
                SharedMortgageValueV1::decodeChange(mutator.mutate(change), mgAcceptInput());
            if (!decoded) {
                EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_mortgage_change"));
            }
        }
        for (const char* field : {"input_json", "categories_json", "amount_json", "result_json"}) {
            const CanonicalValue text = c.map.value(QString::fromLatin1(field));
            if (text.toString() == nullptr) {
                continue;
            }
            const auto payload = base::readJson(text.toString()->toUtf8());
            ASSERT_TRUE(payload.has_value());
            for (int round = 0; round < 100; ++round) {
                const CanonicalList* list = payload->toArray();
                const CanonicalValue mutated = list != nullptr && !list->isEmpty()
                                                   ? CanonicalValue(mutator.mutateOne(*list))
                                                   : mutator.mutate(*payload);
                const auto decoded = SharedMortgageValueV1::decode(
                    QString::fromLatin1(c.entity), mgWith(c.map, {{field, mgText(mutated)}}),
                    mgAcceptInput());
                if (!decoded) {
                    EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_mortgage_value"));
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvel::data
