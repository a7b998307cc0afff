#pragma once

#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/tests/income/income_repository_fixture.h"
#include "corvel_data/tests/replica/income_value_fixtures.h"

#include <QList>

#include <utility>

namespace corvel::data::testing {

using IncomeContents = QList<std::pair<SharedIncomeValueV1::Kind, sync::CanonicalMap>>;

// One consistent income family in the contents of income_value_fixtures.h: stay S with its night
// and extension, its accommodation line T (standard) and a refund A of T with one night, and a
// receipt.
inline IncomeContents consistentIncome() {
    using Kind = SharedIncomeValueV1::Kind;
    using namespace income_ids;
    return {
        {Kind::stay, stayContent()},
        {Kind::stayNightly, nightContent()},
        {Kind::stayExtension, stayExtensionContent()},
        {Kind::incomeTransaction, transactionContent()},
        {Kind::incomeExtension, incomeExtensionContent()},
        {Kind::incomeTransaction,
         transactionContent({{"id", adjustment}, {"amount_minor", "-5000"}})},
        {Kind::incomeExtension, incomeExtensionContent({{"income_transaction_id", adjustment},
                                                        {"entry_kind", "refund"},
                                                        {"adjusts_transaction_id", transaction}})},
        {Kind::adjustmentNightly, adjustmentNightContent()},
        {Kind::operationReceipt, receiptContent()},
    };
}

inline std::expected<SharedIncomeFamilyV1, sync::SyncFailure> incomeFamily(
    const IncomeContents& contents, const QString& portfolio = income_ids::portfolio) {
    QList<SharedIncomeValueV1> values;
    for (const auto& [kind, content] : contents) {
        values << incomeValue(kind, content);
    }
    return SharedIncomeFamilyV1::create(domain::DomainId::parse(portfolio).value(), values);
}

// A workspace seeded through the income repository with every income kind: a three-night stay
// of 300.00 with its accommodation line and a net payout line carrying a breakdown, a refund of
// the accommodation line with one night, and a receipt of a manual edit.
class IncomeFamilyTest : public IncomeRepositoryTest {
protected:
    void seedEveryKind() {
        StayDraft stay = stayDraft();
        IncomeDraft accommodation;
        accommodation.component = domain::IncomeComponentKind::accommodation;
        accommodation.amount = 30000;
        const auto bundle = committed(
            stayCommand(stay, threeNights(), {accommodation, payoutLine(breakdown(platform()))}));
        stayId = bundle.stay.id;
        for (const auto& line : bundle.incomeTransactions) {
            if (line.componentKind == domain::IncomeComponentKind::accommodation) {
                accommodationId = line.id;
            }
        }
        const domain::DomainId request = newId();
        const auto refund = income().commitIncomeAdjustment(domain::CommitIncomeAdjustmentCommand{
            .portfolioId = portfolio,
            .propertyId = property,
            .originalTransactionId = accommodationId,
            .requestId = request,
            .manualEntryGroupId = request,
            .adjustment =
                domain::IncomeInput{
                    .transactionDate = incomeDate("2025-06-10"),
                    .payoutBreakdown = std::nullopt,
                    .bookingMetadata = std::nullopt,
                    .rememberFeeRate = false,
                    .servicePeriod = std::nullopt,
                    .amountMinor = -3000,
                    .currencyCode = QStringLiteral("USD"),
                    .componentKind = domain::IncomeComponentKind::accommodation,
                    .sourceKind = domain::RecordSourceKind::manual,
                    .sourceKey = std::nullopt,
                    .sourceFingerprint = std::nullopt,
                    .importLinkKey = std::nullopt,
                    .reviewState = domain::ReviewState::confirmed,
                    .belongsToStay = true,
                    .entryKind = domain::IncomeEntryKind::refund,
                    .adjustsTransactionId = accommodationId,
                    .duplicatedFromTransactionId = std::nullopt,
                    .notes = QStringLiteral("Left early"),
                    .referenceLabel = std::nullopt,
                    .treatmentId = QStringLiteral("qualifying_rental_income"),
                    .manualSourceSubtype = domain::ManualIncomeSourceSubtype::adjustment,
                    .requestId = request,
                    .manualEntryGroupId = request,
                    .sourceLabel = std::nullopt,
                    .externalReference = std::nullopt,
                },
            .nightlyValues = {refundNight("2025-06-01"), refundNight("2025-06-02"),
                              refundNight("2025-06-03")},
            .auditCorrelationId = scopeId(correlationText),
            .occurredAt = scopeInstant(savedText),
        });
        if (!refund.isSuccess()) {
            throw std::runtime_error("refund: " + refund.failure().code().toStdString());
        }
        ok(
            db().run("INSERT INTO income_operation_receipts (idempotency_key_hash, portfolio_id, "
                     "manual_entry_group_id, operation_kind, preview_fingerprint, result_revision, "
                     "correlation_id, created_at) VALUES (?, ?, ?, 'edit', ?, 2, ?, ?)",
                     QString(64, u'e'), portfolio.text(), request.text(), QString(64, u'f'),
                     QString::fromLatin1(correlationText), QString::fromLatin1(savedText)));
    }

    static domain::IncomeAdjustmentNightlyInput refundNight(const char* date) {
        return domain::IncomeAdjustmentNightlyInput{
            .localDate = incomeDate(date),
            .amountMinor = -1000,
            .provenanceState = domain::NightlyProvenanceState::userConfirmedExact,
            .provenanceVersion = QStringLiteral("refund-1"),
            .calculationVersion = std::nullopt,
            .remainderPolicy = std::nullopt,
            .remainderRank = std::nullopt,
        };
    }

    SharedIncomeFamilyV1 captured() {
        auto family = SharedIncomeFamilyV1::capture(db(), portfolio);
        if (!family) {
            throw std::runtime_error("capture: " + family.error().code.toStdString());
        }
        return std::move(*family);
    }

    domain::DomainId stayId = scopeId(correlationText);
    domain::DomainId accommodationId = scopeId(correlationText);
};

}  // namespace corvel::data::testing
