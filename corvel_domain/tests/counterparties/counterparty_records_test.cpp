#include "corvel_domain/counterparties/counterparty_records.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

DomainId id(char last) {
    return *DomainId::parse(QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-00000000000") + QChar(last));
}

TEST(CounterpartyRecordsTest, SameContactKindCountsSupplierAsVendor) {
    using K = CounterpartyKind;
    EXPECT_TRUE(sameContactKind(K::supplier, K::vendor));
    EXPECT_TRUE(sameContactKind(K::vendor, K::supplier));
    EXPECT_FALSE(sameContactKind(K::vendor, K::utilityProvider));
    EXPECT_TRUE(sameContactKind(K::mortgageLender, K::mortgageLender));
    EXPECT_FALSE(sameContactKind(K::mortgageLender, K::supplier));
    const auto isVendorLike = sameContactKind(K::vendor);
    EXPECT_TRUE(isVendorLike(K::supplier));
    EXPECT_FALSE(isVendorLike(K::utilityProvider));
}

TEST(CounterpartyRecordsTest, IdListsAreSortedAndDistinctAliasesKeepTheirOrder) {
    const CounterpartyApplicability applicability(CounterpartyApplicabilityKind::selectedProperties,
                                                  std::nullopt, {id('c'), id('a'), id('c')},
                                                  {id('b'), id('b')});
    EXPECT_EQ(applicability.selectedPropertyIds(), (QList<DomainId>{id('a'), id('c')}));
    EXPECT_EQ(applicability.resolvedPropertyIds(), (QList<DomainId>{id('b')}));

    const CounterpartySaveRequest request(
        id('1'), std::nullopt, 0, CounterpartyKind::vendor, QStringLiteral("Acme"),
        {QStringLiteral("Zed"), QStringLiteral("Acme Ltd"), QStringLiteral("Zed")},
        {id('f'), id('2'), id('f')}, applicability);
    EXPECT_EQ(request.aliases(), (QList<QString>{QStringLiteral("Zed"), QStringLiteral("Acme Ltd"),
                                                 QStringLiteral("Zed")}));
    EXPECT_EQ(request.eligibleCategoryIds(), (QList<DomainId>{id('2'), id('f')}));

    const Instant at = Instant::fromMicrosecondsSinceEpoch(0);
    const CounterpartyRecord record(
        id('1'), id('2'), QStringLiteral("Acme"), QStringLiteral("acme"),
        CounterpartyKind::utilityProvider, applicability,
        {CounterpartyAlias{id('9'), QStringLiteral("B"), QStringLiteral("b"), 1},
         CounterpartyAlias{id('8'), QStringLiteral("A"), QStringLiteral("a"), 1}},
        {id('e'), id('d'), id('e')}, 1, QStringLiteral("user"), at, at, std::nullopt);
    EXPECT_EQ(record.aliases()[0].id, id('9'));
    EXPECT_EQ(record.eligibleCategoryIds(), (QList<DomainId>{id('d'), id('e')}));
    EXPECT_EQ(base::enumText(record.kind()), QStringLiteral("utility_provider"));
    EXPECT_EQ(base::enumDiagnosticText(record.kind()),
              QStringLiteral("CounterpartyKind.utilityProvider"));
    EXPECT_EQ(counterpartyOwnerKindFromStoredName(QStringLiteral("document_confirmation")),
              CounterpartyOwnerKind::documentConfirmation);
    EXPECT_EQ(counterpartyOwnerKindFromStoredName(QStringLiteral("documentConfirmation")),
              std::nullopt);
}

CounterpartyReferenceRecord reference(char last, qint64 createdSeconds) {
    const Instant created = Instant::fromMicrosecondsSinceEpoch(createdSeconds * 1'000'000);
    return CounterpartyReferenceRecord{
        .id = id(last),
        .draft = CounterpartyReferenceDraft{.portfolioId = id('1'),
                                            .ownerKind = CounterpartyOwnerKind::expense,
                                            .ownerId = id('2'),
                                            .counterpartyId = std::nullopt,
                                            .kind = CounterpartyKind::vendor,
                                            .committedDisplayName = QStringLiteral("Acme"),
                                            .originalCandidate = std::nullopt,
                                            .correctedCandidate = std::nullopt,
                                            .decision = CounterpartyDecision::manual,
                                            .matchBasis = CounterpartyReferenceMatchBasis::manual},
        .createdAt = created,
        .updatedAt = created};
}

TEST(CounterpartyRecordsTest, CurrentReferenceIsNewestWithTheLargerIdOnATie) {
    EXPECT_EQ(currentCounterpartyReference({}), std::nullopt);
    EXPECT_EQ(
        currentCounterpartyReference({reference('a', 5), reference('b', 9), reference('c', 7)})->id,
        id('b'));
    EXPECT_EQ(
        currentCounterpartyReference({reference('c', 9), reference('a', 3), reference('b', 9)})->id,
        id('c'));
}

TEST(CounterpartyRecordsTest, ImpactKeepsTheHiddenCountWithinTheReferenceCount) {
    const CounterpartyRelatedRecord row{id('a'),
                                        CounterpartyRelatedKind::expense,
                                        QStringLiteral("Repair"),
                                        QStringLiteral("2024-03-01"),
                                        QStringLiteral("Cabin"),
                                        false};
    struct Case {
        int references;
        int rowsRead;
        int hidden;
    };
    for (const Case& c : {Case{5, 1, 4}, Case{1, 1, 0}, Case{1, 3, 0}, Case{0, 0, 0}}) {
        const auto impact = CounterpartyImpact::create(c.references, {row}, c.rowsRead);
        EXPECT_EQ(impact.hiddenReferenceCount, c.hidden) << c.references << " " << c.rowsRead;
        EXPECT_EQ(impact.referenceCount, c.references);
        EXPECT_EQ(impact.relatedRecords.size(), 1);
    }
}

TEST(CounterpartyRecordsTest, MatchBasisFollowsTheMatchedName) {
    const Instant at = Instant::fromMicrosecondsSinceEpoch(0);
    const CounterpartyRecord record(
        id('1'), id('2'), QStringLiteral("Acme Ltd"), QStringLiteral("acme ltd"),
        CounterpartyKind::vendor,
        CounterpartyApplicability(CounterpartyApplicabilityKind::allProperties),
        {CounterpartyAlias{id('9'), QStringLiteral("ACME"), QStringLiteral("acme"), 1}}, {}, 1,
        QStringLiteral("user"), at, at, std::nullopt);
    const auto canonical = CounterpartyMatch::matched(record, QStringLiteral("acme ltd"));
    EXPECT_EQ(canonical.state, CounterpartyMatchState::matched);
    EXPECT_EQ(canonical.counterparty, record);
    EXPECT_EQ(canonical.basis, CounterpartyMatchBasis::canonicalExact);
    EXPECT_EQ(CounterpartyMatch::matched(record, QStringLiteral("acme")).basis,
              CounterpartyMatchBasis::approvedAliasExact);

    const auto ambiguous = CounterpartyMatch::withoutMatch(CounterpartyMatchState::ambiguous);
    EXPECT_EQ(ambiguous.counterparty, std::nullopt);
    EXPECT_EQ(ambiguous.basis, std::nullopt);
    EXPECT_THROW(CounterpartyMatch::withoutMatch(CounterpartyMatchState::matched), ArgumentError);
}

}  // namespace
}  // namespace corvel::domain
