#include "corvel_data/income/sql_income_repository.h"

#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/tests/income/income_group_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::IncomeFailureKind;
using domain::IncomeGroupLifecycleOperation;
using testing::expectFailure;
using testing::incomeDate;

class IncomeGroupLifecycleTest : public testing::IncomeGroupTest {
protected:
    // An adjustment of the income in a group of its own, written as the store writes one.
    DomainId adjustment(const domain::IncomeTransactionRecord& original, const char* date,
                        std::int64_t amount) {
        testing::IncomeDraft line;
        line.date = incomeDate(date);
        line.amount = amount;
        line.component = original.componentKind;
        line.belongsToStay = false;
        line.groupId = newId();
        domain::IncomeInput base = line.build();
        const domain::IncomeInput input{
            .transactionDate = base.transactionDate,
            .payoutBreakdown = std::nullopt,
            .bookingMetadata = std::nullopt,
            .rememberFeeRate = false,
            .servicePeriod = std::nullopt,
            .amountMinor = amount,
            .currencyCode = base.currencyCode,
            .componentKind = base.componentKind,
            .sourceKind = base.sourceKind,
            .sourceKey = std::nullopt,
            .sourceFingerprint = std::nullopt,
            .importLinkKey = std::nullopt,
            .reviewState = base.reviewState,
            .belongsToStay = false,
            .entryKind = domain::IncomeEntryKind::adjustment,
            .adjustsTransactionId = original.id,
            .duplicatedFromTransactionId = std::nullopt,
            .notes = std::nullopt,
            .referenceLabel = std::nullopt,
            .treatmentId = original.treatmentId,
            .manualSourceSubtype = domain::ManualIncomeSourceSubtype::adjustment,
            .requestId = newId(),
            .manualEntryGroupId = line.groupId,
            .sourceLabel = std::nullopt,
            .externalReference = std::nullopt,
        };
        return income_repository::insertIncome(db(), gateway->idGenerator(), newId(), input,
                                               QString::fromLatin1(savedText), portfolio,
                                               original.propertyId, std::nullopt);
    }
};

TEST_F(IncomeGroupLifecycleTest, ArchiveAndRestoreTheWholeGroup) {
    const auto bundle = stayGroup();
    const DomainId groupId = *bundle.stay.manualEntryGroupId;
    const auto made = lifecycle(detail(groupId), IncomeGroupLifecycleOperation::archive);
    EXPECT_TRUE(made.blockingCodes().isEmpty());
    const DomainId key = newId();
    const auto archived = commitLifecycle(made, key);
    ASSERT_TRUE(archived.isSuccess()) << archived.failure().code().toStdString();
    EXPECT_TRUE(archived.value().group.archived());
    EXPECT_EQ(archived.value().group.revision(), 2);
    EXPECT_EQ(count("income_operation_receipts"), 1);

    // The same commit again answers the group without a second audit event.
    const int events = count("audit_events");
    const auto replayed = commitLifecycle(made, key);
    ASSERT_TRUE(replayed.isSuccess());
    EXPECT_EQ(replayed.value().group, archived.value().group);
    EXPECT_EQ(count("audit_events"), events);

    const auto again = lifecycle(archived.value().group, IncomeGroupLifecycleOperation::archive);
    EXPECT_EQ(again.blockingCodes(),
              QList<QString>{QStringLiteral("income_group_already_archived")});
    const auto refused = commitLifecycle(again, newId());
    ASSERT_FALSE(refused.isSuccess());
    expectFailure(refused.failure(), IncomeFailureKind::invalidInput,
                  "income_group_already_archived");

    const auto restored = commitLifecycle(
        lifecycle(archived.value().group, IncomeGroupLifecycleOperation::restore), newId());
    ASSERT_TRUE(restored.isSuccess());
    EXPECT_FALSE(restored.value().group.archived());
    EXPECT_EQ(
        query("SELECT count(*) FROM income_transactions WHERE archived_at IS NOT NULL").value(0),
        QStringLiteral("0"));
    EXPECT_FALSE(restored.value().group.stay()->archivedAt.has_value());

    // An archive previewed before the restore is stale now.
    const auto stale = commitLifecycle(made, newId());
    ASSERT_FALSE(stale.isSuccess());
    expectFailure(stale.failure(), IncomeFailureKind::conflict, "income_lifecycle_preview_stale",
                  true);
}

TEST_F(IncomeGroupLifecycleTest, ActiveAdjustmentsBlockAnArchiveAndHardDeleteNeverCommits) {
    const auto bundle = stayGroup();
    const DomainId groupId = *bundle.stay.manualEntryGroupId;
    const auto cleaning = *income().incomeById(portfolio, cleaningOf(bundle)).value();
    const DomainId later = adjustment(cleaning, "2025-06-20", 500);
    const DomainId earlier = adjustment(cleaning, "2025-06-10", -300);

    const auto group = detail(groupId);
    ASSERT_EQ(group.adjustments().size(), 2);
    EXPECT_EQ(group.adjustments()[0].adjustment().id, earlier);
    EXPECT_EQ(group.adjustments()[1].adjustment().id, later);
    ASSERT_EQ(group.linkedImpacts().size(), 1);
    QList<QString> ids{earlier.text(), later.text()};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(group.linkedImpacts()[0].ids, ids);

    EXPECT_EQ(lifecycle(group, IncomeGroupLifecycleOperation::archive).blockingCodes(),
              QList<QString>{QStringLiteral("income_archive_active_adjustments")});
    const auto hardDelete = lifecycle(group, IncomeGroupLifecycleOperation::hardDelete);
    EXPECT_EQ(hardDelete.blockingCodes(),
              (QList<QString>{QStringLiteral("income_hard_delete_retention_required"),
                              QStringLiteral("income_hard_delete_audit_history"),
                              QStringLiteral("income_hard_delete_adjustment")}));
    const QString before = dump();
    const auto refused = commitLifecycle(hardDelete, newId());
    ASSERT_FALSE(refused.isSuccess());
    expectFailure(refused.failure(), IncomeFailureKind::invalidInput,
                  "income_hard_delete_retention_required");
    EXPECT_EQ(dump(), before);

    const auto missing =
        income().previewIncomeGroupLifecycle(domain::PreviewIncomeGroupLifecycleCommand{
            portfolio, newId(), 1, IncomeGroupLifecycleOperation::archive});
    ASSERT_FALSE(missing.isSuccess());
    expectFailure(missing.failure(), IncomeFailureKind::notFound, "income_group_not_found");
}

}  // namespace
}  // namespace corvel::data
