#include "corvel_data/replica/shared_import_cancellation_v1.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/tests/replica/import_value_fixtures.h"
#include "corvel_data/tests/replica/income_value_fixtures.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;

namespace cancellation_ids {
inline const QString earnings = QStringLiteral("01890a5d-ac96-7000-8000-0000000001b1");
inline const QString reservations = QStringLiteral("01890a5d-ac96-7000-8000-0000000001b2");
inline const QString earningsMapping = QStringLiteral("01890a5d-ac96-7000-8000-0000000001a1");
inline const QString reservationsMapping = QStringLiteral("01890a5d-ac96-7000-8000-0000000001a2");
inline const QString earningsRow = QStringLiteral("01890a5d-ac96-7000-8000-0000000001c1");
inline const QString cancellingRow = QStringLiteral("01890a5d-ac96-7000-8000-0000000001c2");
inline const QString earningsLink = QStringLiteral("01890a5d-ac96-7000-8000-0000000001d1");
inline const QString cancellingLink = QStringLiteral("01890a5d-ac96-7000-8000-0000000001d2");
}  // namespace cancellation_ids

QString cancellationToken(const QString& reference) {
    return QStringLiteral("ref:") +
           base::Sha256::hexDigest(
               (QStringLiteral("reference|airbnb_reservations_us_en|") + reference).toUtf8());
}

struct CancellationSetup {
    QString earningsRowStatus = QStringLiteral("committed");
    QString cancellingIdentity = QStringLiteral("kind:c|") + cancellationToken("HMABC12345");
    CanonicalValue externalReference = QStringLiteral("HMABC12345");
    QString stayUpdatedAt = QString::fromLatin1(incomeCreatedText);
    bool reviewRecorded = true;
};

// An earnings import that created the stay, and a reservations import whose cancelling row links
// the same stay.
std::expected<void, sync::SyncFailure> cancellationCheck(const CancellationSetup& setup,
                                                         bool requireCurrent) {
    using namespace cancellation_ids;
    const QString portfolio = income_ids::portfolio;
    const QString listing = income_ids::listing;
    const QString fingerprint(64, u'9');
    const QString created = QString::fromLatin1(incomeCreatedText);
    const auto batch = [&](const QString& id, const char* profile, const char* key) {
        return batchContent({{"id", id},
                             {"portfolio_id", portfolio},
                             {"source_profile_id", profile},
                             {"idempotency_key", key}});
    };
    const auto mapping = [&](const QString& id, const char* profile) {
        return mappingContent({{"id", id},
                               {"portfolio_id", portfolio},
                               {"source_profile_id", profile},
                               {"property_id", listing}});
    };
    const auto link = [&](const QString& id, const QString& batchId, const QString& rowId,
                          const char* key) {
        return linkContent({{"id", id},
                            {"portfolio_id", portfolio},
                            {"batch_id", batchId},
                            {"row_id", rowId},
                            {"record_id", income_ids::stay},
                            {"authority_token_at_commit", created},
                            {"idempotency_key", key}});
    };
    const ImportContents contents{
        {ImportKind::batch, batch(earnings, "airbnb_earnings_us_en", "preview-e")},
        {ImportKind::batch, batch(reservations, "airbnb_reservations_us_en", "preview-r")},
        {ImportKind::mapping, mapping(earningsMapping, "airbnb_earnings_us_en")},
        {ImportKind::mapping, mapping(reservationsMapping, "airbnb_reservations_us_en")},
        {ImportKind::row, rowContent({{"id", earningsRow},
                                      {"batch_id", earnings},
                                      {"row_fingerprint", fingerprint},
                                      {"sanitized_row_identity",
                                       QStringLiteral("r:1|") + cancellationToken("HMABC12345")},
                                      {"mapping_id", earningsMapping},
                                      {"property_id", listing},
                                      {"status", setup.earningsRowStatus}})},
        {ImportKind::row, rowContent({{"id", cancellingRow},
                                      {"batch_id", reservations},
                                      {"sanitized_row_identity", setup.cancellingIdentity},
                                      {"mapping_id", reservationsMapping},
                                      {"property_id", listing}})},
        {ImportKind::link, link(earningsLink, earnings, earningsRow, "link-e")},
        {ImportKind::link, link(cancellingLink, reservations, cancellingRow, "link-r")},
    };
    const SharedImportsV1 family = importFamily(contents, portfolio).value();
    const SharedImportValueV1* cancelling = family.find(ImportKind::link, cancellingLink);
    const SharedIncomeValueV1 stay = incomeValue(
        SharedIncomeValueV1::Kind::stay, stayContent({{"source_kind", "import"},
                                                      {"source_fingerprint", fingerprint},
                                                      {"import_link_key", earnings},
                                                      {"updated_at", setup.stayUpdatedAt}}));
    const SharedIncomeValueV1 extension =
        incomeValue(SharedIncomeValueV1::Kind::stayExtension,
                    stayExtensionContent({{"lifecycle_state", "cancelled"},
                                          {"manual_entry_group_id", earningsRow},
                                          {"external_reference", setup.externalReference}}));
    return SharedImportCancellationV1::validate(family, *cancelling, stay, extension,
                                                setup.reviewRecorded, requireCurrent);
}

TEST(SharedImportCancellationV1Test, OrdinaryAndStrictFormsOfTheCheck) {
    const char* const invalid = "import_cancellation_source_invalid";
    const char* const notCurrent = "import_cancellation_source_not_current";
    const auto with = [](auto edit) {
        CancellationSetup setup;
        edit(setup);
        return setup;
    };
    const struct {
        const char* name;
        CancellationSetup setup;
        const char* ordinary;  // nullptr: passes
        const char* strict;
    } cases[] = {
        {"genuine cancellation", {}, nullptr, nullptr},
        {"reference with outer white space", with([](CancellationSetup& s) {
             s.externalReference = QStringLiteral(" \u00A0HMABC12345\uFEFF\t");
         }),
         nullptr, nullptr},
        {"reference of another booking",
         with([](CancellationSetup& s) { s.externalReference = QStringLiteral("HMXYZ"); }), invalid,
         invalid},
        {"no kind:c", with([](CancellationSetup& s) {
             s.cancellingIdentity = QStringLiteral("kind:r|") + cancellationToken("HMABC12345");
         }),
         invalid, invalid},
        {"no external reference",
         with([](CancellationSetup& s) { s.externalReference = CanonicalValue(); }), invalid,
         invalid},
        {"no review", with([](CancellationSetup& s) { s.reviewRecorded = false; }), invalid,
         invalid},
        {"earnings row rolled back",
         with([](CancellationSetup& s) { s.earningsRowStatus = QStringLiteral("rolledBack"); }),
         nullptr, notCurrent},
        {"stay edited since", with([](CancellationSetup& s) {
             s.stayUpdatedAt = QStringLiteral("2025-07-01T00:00:00.000Z");
         }),
         nullptr, notCurrent},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (const bool strict : {false, true}) {
            const char* expected = strict ? testCase.strict : testCase.ordinary;
            const auto checked = cancellationCheck(testCase.setup, strict);
            if (expected == nullptr) {
                EXPECT_TRUE(checked.has_value()) << strict << checked.error().code.toStdString();
            } else {
                ASSERT_FALSE(checked.has_value()) << strict;
                EXPECT_EQ(checked.error().code, QString::fromLatin1(expected)) << strict;
            }
        }
    }
}

}  // namespace
}  // namespace corvel::data
