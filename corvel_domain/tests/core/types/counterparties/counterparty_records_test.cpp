#include "corvel_domain/core/types/counterparties/counterparty_records.h"

#include "corvel_domain/tests/core/qt_test_printers.h"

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
    EXPECT_EQ(storedName(record.kind()), QStringLiteral("utility_provider"));
    EXPECT_EQ(diagnosticText(record.kind()), QStringLiteral("CounterpartyKind.utilityProvider"));
    EXPECT_EQ(counterpartyOwnerKindFromStoredName(QStringLiteral("document_confirmation")),
              CounterpartyOwnerKind::documentConfirmation);
    EXPECT_EQ(counterpartyOwnerKindFromStoredName(QStringLiteral("documentConfirmation")),
              std::nullopt);
}

}  // namespace
}  // namespace corvel::domain
