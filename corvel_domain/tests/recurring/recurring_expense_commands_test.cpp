#include "corvel_domain/recurring/recurring_expense_commands.h"

#include "test_support/qt_test_printers.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

DomainId recurringId(const char* text) {
    return *DomainId::parse(QString::fromLatin1(text));
}

using test_values::date;

TEST(RecurringExpenseCommandsTest, IdempotencyKeyNamesTemplateAndDueDate) {
    const DomainId templateId = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000001");
    const QString key = recurringOccurrenceIdempotencyKey(templateId, date("2024-03-01"));
    EXPECT_EQ(key, QStringLiteral("recurring:v1:") +
                       base::Sha256::hexDigest(
                           QByteArrayLiteral("018f1f6e-3b2a-7c4d-8e5f-000000000001|2024-03-01")));
    EXPECT_EQ(recurringOccurrenceIdempotencyKey(templateId, date("2024-03-01")), key);
    EXPECT_NE(recurringOccurrenceIdempotencyKey(templateId, date("2024-04-01")), key);
    EXPECT_NE(recurringOccurrenceIdempotencyKey(recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000002"),
                                                date("2024-03-01")),
              key);
}

TEST(RecurringExpenseCommandsTest, DraftInputKeepsItsOwnMembershipList) {
    QList<DomainId> members{recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000003")};
    const RecurringOccurrenceDraftInput input{
        .expenseDate = date("2024-03-01"),
        .categoryId = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000004"),
        .amountMinor = std::nullopt,
        .currencyCode = QStringLiteral("USD"),
        .treatmentSuggestion = ExpenseTreatmentKind::operating,
        .documentationExpectation = ReceiptExpectation::optional,
        .serviceStartDate = std::nullopt,
        .serviceEndDate = std::nullopt,
        .target = ExpenseTargetSnapshot::portfolio(),
        .membershipPropertyIds = members,
        .allocationState = ExpenseAllocationState::notRequired,
        .allocationMethod = std::nullopt,
        .allocationMethodVersion = std::nullopt,
        .allocationInputsJson = std::nullopt,
        .vendorLabel = std::nullopt,
        .notes = std::nullopt,
    };
    members.append(recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000005"));
    members[0] = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000006");
    ASSERT_EQ(input.membershipPropertyIds.size(), 1);
    EXPECT_EQ(input.membershipPropertyIds[0], recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000003"));
    EXPECT_EQ(base::enumDiagnosticText(RecurringCadence::monthly),
              QStringLiteral("RecurringCadence.monthly"));
    EXPECT_EQ(recurringOccurrenceStatusFromName(QStringLiteral("blockedReview")),
              RecurringOccurrenceStatus::blockedReview);
}

TEST(RecurringExpenseCommandsTest, OccurrenceAndQueryKeepTheirOwnCollections) {
    QList<DomainId> members{recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000003")};
    QSet<RecurringOccurrenceStatus> statuses{RecurringOccurrenceStatus::pendingConfirmation};
    const Instant at = Instant::fromMicrosecondsSinceEpoch(0);
    const DomainId templateId = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000002");
    const RecurringExpenseOccurrenceRecord occurrence{
        .id = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000001"),
        .portfolioId = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000009"),
        .templateId = templateId,
        .templateVersion = 2,
        .templateFingerprint = QString(64, u'a'),
        .dueDate = date("2024-03-01"),
        .scheduleSemanticsVersion = QStringLiteral("section09-calendar-anchor-v1"),
        .timezoneId = QStringLiteral("Europe/Lisbon"),
        .categoryId = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000004"),
        .amountMode = RecurringAmountMode::variable,
        .amountMinor = std::nullopt,
        .confirmedAmountMinor = std::nullopt,
        .currencyCode = QStringLiteral("EUR"),
        .treatmentSuggestion = ExpenseTreatmentKind::operating,
        .documentationExpectation = ReceiptExpectation::optional,
        .servicePeriodRule = RecurringServicePeriodRule::previousMonth,
        .serviceStartDate = date("2024-02-01"),
        .serviceEndDate = date("2024-02-29"),
        .target = ExpenseTargetSnapshot::portfolio(),
        .membershipPropertyIds = members,
        .allocationState = ExpenseAllocationState::notRequired,
        .allocationMethod = std::nullopt,
        .allocationMethodVersion = std::nullopt,
        .allocationInputsJson = std::nullopt,
        .confirmationMode = RecurringConfirmationMode::requireConfirmation,
        .vendorLabel = std::nullopt,
        .notes = std::nullopt,
        .status = RecurringOccurrenceStatus::pendingConfirmation,
        .idempotencyKey = recurringOccurrenceIdempotencyKey(templateId, date("2024-03-01")),
        .expenseId = std::nullopt,
        .stageAAllocationId = std::nullopt,
        .stageBResultId = std::nullopt,
        .reviewReasonCode = std::nullopt,
        .createdAt = at,
        .updatedAt = at,
        .confirmedAt = std::nullopt,
        .skippedAt = std::nullopt,
        .cancelledAt = std::nullopt,
    };
    const RecurringOccurrenceQuery query{
        .portfolioId = recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000009"),
        .period = EffectiveDatePeriod(date("2024-01-01"), date("2025-01-01")),
        .statuses = statuses,
    };
    members.append(recurringId("018f1f6e-3b2a-7c4d-8e5f-000000000005"));
    statuses.insert(RecurringOccurrenceStatus::skipped);
    EXPECT_EQ(occurrence.membershipPropertyIds.size(), 1);
    EXPECT_EQ(occurrence.currentContactName, std::nullopt);
    EXPECT_EQ(query.statuses,
              (QSet<RecurringOccurrenceStatus>{RecurringOccurrenceStatus::pendingConfirmation}));
}

}  // namespace
}  // namespace corvel::domain
