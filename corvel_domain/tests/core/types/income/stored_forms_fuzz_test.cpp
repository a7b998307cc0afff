#include "corvel_domain/core/types/expenses/expense_receipt_selection.h"
#include "corvel_domain/core/types/income/income_booking_metadata.h"
#include "corvel_domain/core/types/income/income_fee_schedule.h"
#include "corvel_domain/core/types/income/income_payout_breakdown.h"
#include "corvel_domain/core/types/reimbursements/reimbursement_claim.h"

#include "corvel_domain/tests/core/qt_test_printers.h"

#include <gtest/gtest.h>

#include <random>

namespace corvel::domain {
namespace {

const char* const receiptText =
    R"({"version":4,"lines":[{"label":"A","amount":100,"discount":5,"selected":true,"taxable":true},)"
    R"({"label":"B","amount":9,"discount":0,"selected":false,"taxable":true}],"taxMode":"rate",)"
    R"("receiptTax":null,"selectedTax":null,"split":null,"taxRatePpm":72500})";

const char* const breakdownText =
    R"({"version":1,"platform_id":"018f1f6e-3b2a-7c4d-8e5f-000000000001","payout_minor":9000,)"
    R"("gross_minor":10000,"fee_minor":1000,"currency":"USD","booking_date":"2024-02-29",)"
    R"("rate_percent":"10","original_estimate":{"basis":"estimated_from_net_payout"},)"
    R"("import_batch_id":null,"import_row_fingerprint":null})";

const char* const claimText =
    R"({"schema_version":1,"id":"018f1f6e-3b2a-7c4d-8e5f-000000000010","key":{"portfolio_id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000001","source_id":"018f1f6e-3b2a-7c4d-8e5f-000000000002",)"
    R"("property_id":"018f1f6e-3b2a-7c4d-8e5f-000000000003","kind":"expense","component":"cost"},)"
    R"("version":2,"source_fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
    R"("currency":"USD","reviewed_eligible_minor":"10000","reviewed_at":"2024-05-01T12:00:00.000Z",)"
    R"("source_date":"2024-04-30","source_title":"Plumber","property_label":"Cabin","cost_type":"expense",)"
    R"("funding":[{"payer_id":"018f1f6e-3b2a-7c4d-8e5f-000000000020","payer_label":"Ann",)"
    R"("personally_funded_minor":"10000","requested_minor":"6000"}],"payments":[{"id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000030","operation_id":"018f1f6e-3b2a-7c4d-8e5f-000000000099",)"
    R"("payer_id":"018f1f6e-3b2a-7c4d-8e5f-000000000020","amount_minor":"4000","date":"2024-05-02",)"
    R"("recorded_at":"2024-05-02T08:00:00.000Z","reverses_id":null,"note":null}],"review_note":null})";

const char* const feeScheduleText =
    R"({"property_id":"018f1f6e-3b2a-7c4d-8e5f-000000000001","platform_id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000002","earlier_rate_percent":"3",)"
    R"("later_rate_percent":"15.25","changed_on":"2024-06-01","approximate":true,"enabled":true})";

const char* const bookingMetadataText =
    R"({"version":1,"booked_on":"2024-01-02","check_in":"2024-02-28","check_out":"2024-03-01",)"
    R"("payout_reference":"PAY-77"})";

// Bytes that turn valid JSON into near-valid variants: digits, quotes, braces, signs, letters.
const QByteArray alphabet = QByteArrayLiteral("0123456789\"{}[]:,-.eEtrufalsn xX7fF");

QByteArray mutate(QByteArray text, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const qsizetype at = static_cast<qsizetype>(random() % text.size());
        const char byte = alphabet[static_cast<qsizetype>(random() % alphabet.size())];
        switch (random() % 3) {
            case 0:
                text[at] = byte;
                break;
            case 1:
                text.insert(at, byte);
                break;
            default:
                text.remove(at, 1);
                break;
        }
    }
    return text;
}

// Every accepted variant writes a text that reads back to the same value and the same text.
template <typename Read, typename Write>
void fuzz(const char* seedText, Read read, Write write, unsigned seed) {
    std::mt19937 random(seed);
    const QByteArray original(seedText);
    ASSERT_TRUE(read(original).has_value());
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        const QByteArray variant = mutate(original, random);
        const auto value = read(variant);
        if (!value) {
            EXPECT_FALSE(value.error().message().isEmpty());
            continue;
        }
        ++accepted;
        const QByteArray written = write(*value);
        const auto again = read(written);
        ASSERT_TRUE(again.has_value()) << written.toStdString();
        EXPECT_EQ(write(*again), written);
    }
    EXPECT_GT(accepted, 0);
}

std::expected<base::JsonObject, DomainError> objectOf(const QByteArray& text) {
    const auto parsed = base::readJson(text);
    if (!parsed || !parsed->isObject()) {
        return std::unexpected(DomainError::format(QStringLiteral("not an object")));
    }
    return *parsed->toObject();
}

TEST(StoredFormsFuzzTest, ReceiptSelection) {
    fuzz(
        receiptText,
        [](const QByteArray& text) {
            return ExpenseReceiptSelection::decode(QString::fromUtf8(text));
        },
        [](const ExpenseReceiptSelection& value) { return value.encode().toUtf8(); }, 11);
}

TEST(StoredFormsFuzzTest, PayoutBreakdown) {
    fuzz(
        breakdownText,
        [](const QByteArray& text) -> std::expected<IncomePayoutBreakdown, DomainError> {
            const auto object = objectOf(text);
            if (!object) {
                return std::unexpected(object.error());
            }
            return IncomePayoutBreakdown::fromJson(*object);
        },
        [](const IncomePayoutBreakdown& value) { return base::writeCompactJson(value.toJson()); },
        12);
}

TEST(StoredFormsFuzzTest, ReimbursementClaim) {
    fuzz(
        claimText,
        [](const QByteArray& text) -> std::expected<ReimbursementClaim, DomainError> {
            const auto object = objectOf(text);
            if (!object) {
                return std::unexpected(object.error());
            }
            return ReimbursementClaim::fromJson(*object);
        },
        [](const ReimbursementClaim& value) { return base::writeCompactJson(value.toJson()); }, 13);
}

TEST(StoredFormsFuzzTest, FeeSchedule) {
    fuzz(
        feeScheduleText,
        [](const QByteArray& text) -> std::expected<IncomeFeeSchedule, DomainError> {
            const auto object = objectOf(text);
            if (!object) {
                return std::unexpected(object.error());
            }
            return IncomeFeeSchedule::fromJson(*object);
        },
        [](const IncomeFeeSchedule& value) { return base::writeCompactJson(value.toJson()); }, 14);
}

TEST(StoredFormsFuzzTest, BookingMetadata) {
    fuzz(
        bookingMetadataText,
        [](const QByteArray& text) -> std::expected<IncomeBookingMetadata, DomainError> {
            const auto object = objectOf(text);
            if (!object) {
                return std::unexpected(object.error());
            }
            return IncomeBookingMetadata::fromJson(*object);
        },
        [](const IncomeBookingMetadata& value) { return base::writeCompactJson(value.toJson()); },
        15);
}

}  // namespace
}  // namespace corvel::domain
