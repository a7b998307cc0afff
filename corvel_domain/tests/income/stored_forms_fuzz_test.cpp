#include "corvel_domain/expenses/expense_choices.h"
#include "corvel_domain/expenses/expense_receipt_selection.h"
#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_domain/reimbursements/reimbursement_claim.h"
#include "corvel_domain/reimbursements/reimbursement_intents.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>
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

// The same claim with every amount at the 64-bit limit.
const char* const claimAtLimitText =
    R"({"schema_version":1,"id":"018f1f6e-3b2a-7c4d-8e5f-000000000010","key":{"portfolio_id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000001","source_id":"018f1f6e-3b2a-7c4d-8e5f-000000000002",)"
    R"("property_id":"018f1f6e-3b2a-7c4d-8e5f-000000000003","kind":"expense","component":"cost"},)"
    R"("version":2,"source_fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
    R"("currency":"USD","reviewed_eligible_minor":"9223372036854775807","reviewed_at":)"
    R"("2024-05-01T12:00:00.000Z","source_date":"2024-04-30","source_title":"Plumber",)"
    R"("property_label":"Cabin","cost_type":"expense","funding":[{"payer_id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000020","payer_label":"Ann","personally_funded_minor":)"
    R"("9223372036854775807","requested_minor":"9223372036854775807"}],"payments":[{"id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000030","operation_id":"018f1f6e-3b2a-7c4d-8e5f-000000000099",)"
    R"("payer_id":"018f1f6e-3b2a-7c4d-8e5f-000000000020","amount_minor":"9223372036854775807",)"
    R"("date":"2024-05-02","recorded_at":"2024-05-02T08:00:00.000Z","reverses_id":null,)"
    R"("note":null}],"review_note":null})";

const char* const breakdownAtLimitText =
    R"({"version":1,"platform_id":"018f1f6e-3b2a-7c4d-8e5f-000000000001",)"
    R"("payout_minor":9223372036854775806,"gross_minor":9223372036854775807,"fee_minor":1,)"
    R"("currency":"USD","booking_date":"2024-02-29","rate_percent":"0.000001",)"
    R"("original_estimate":{"basis":"estimated_from_net_payout"},"import_batch_id":null,)"
    R"("import_row_fingerprint":null})";

const char* const sourceKeyText =
    R"({"portfolio_id":"018f1f6e-3b2a-7c4d-8e5f-000000000001","source_id":)"
    R"("018f1f6e-3b2a-7c4d-8e5f-000000000002","property_id":"018f1f6e-3b2a-7c4d-8e5f-000000000003",)"
    R"("kind":"expense","component":"cost"})";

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

// What the test reader answers for text that is no JSON object at all.
const QString unreadableText = QStringLiteral("stored text is no JSON object");

// Refusals that every JSON form may give besides its own: unreadable text, a member that is
// missing or of another JSON type, and an id, date or instant text that does not parse.
bool commonRefusal(const DomainError& error) {
    if (error.kind() == DomainErrorKind::argument) {
        return error.message() == QStringLiteral("Missing or mistyped value.");
    }
    static const QSet<QString> parseFailures{
        unreadableText, QStringLiteral("Invalid canonical UUIDv7 domain ID."),
        QStringLiteral("Invalid local calendar date."), QStringLiteral("Invalid UTC instant.")};
    return parseFailures.contains(error.message());
}

// Every variant is either refused with one of the form's documented refusals, or accepted and
// written as a text that reads back to the same value and the same text.
template <typename Read, typename Write, typename Documented>
void fuzz(const char* seedText, Read read, Write write, unsigned seed, Documented documented) {
    std::mt19937 random(seed);
    const QByteArray original(seedText);
    const auto first = read(original);
    ASSERT_TRUE(first.has_value()) << first.error().message().toStdString();
    EXPECT_EQ(write(*first), original);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        const QByteArray variant = mutate(original, random);
        const auto value = read(variant);
        if (!value) {
            EXPECT_TRUE(documented(value.error()))
                << value.error().message().toStdString() << " for " << variant.toStdString();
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

auto refusals(std::initializer_list<const char*> messages) {
    QSet<QString> own;
    for (const char* message : messages) {
        own.insert(QString::fromLatin1(message));
    }
    return [own](const DomainError& error) {
        return commonRefusal(error) ||
               (error.kind() == DomainErrorKind::format && own.contains(error.message()));
    };
}

std::expected<base::JsonObject, DomainError> objectOf(const QByteArray& text) {
    const auto parsed = base::readJson(text);
    if (!parsed || !parsed->isObject()) {
        return std::unexpected(DomainError::format(unreadableText));
    }
    return *parsed->toObject();
}

TEST(StoredFormsFuzzTest, ReceiptSelection) {
    fuzz(
        receiptText,
        [](const QByteArray& text) {
            return ExpenseReceiptSelection::decode(QString::fromUtf8(text));
        },
        [](const ExpenseReceiptSelection& value) { return value.encode().toUtf8(); }, 11,
        [](const DomainError& error) {
            return error ==
                   DomainError::format(QStringLiteral("Receipt details could not be read."));
        });
}

// Fuzzes a form read from a JSON object with fromJson and written with toJson.
template <typename T, typename Documented>
void fuzzJsonForm(const char* seedText, unsigned seed, Documented documented) {
    fuzz(
        seedText,
        [](const QByteArray& text) -> std::expected<T, DomainError> {
            const auto object = objectOf(text);
            if (!object) {
                return std::unexpected(object.error());
            }
            return T::fromJson(*object);
        },
        [](const T& value) { return base::writeCompactJson(value.toJson()); }, seed, documented);
}

TEST(StoredFormsFuzzTest, PayoutBreakdown) {
    const auto documented = refusals({"payout_breakdown_version", "payout_breakdown_invalid"});
    fuzzJsonForm<IncomePayoutBreakdown>(breakdownText, 12, documented);
    fuzzJsonForm<IncomePayoutBreakdown>(breakdownAtLimitText, 22, documented);
}

TEST(StoredFormsFuzzTest, ReimbursementClaim) {
    const auto documented = refusals({
        "Unsupported reimbursement schema",
        "Unsupported shared funding review",
        "Unsupported amounts-only review",
        "Unsupported reimbursement corrections",
        "Unsupported reimbursement return",
        "Invalid reimbursement claim",
        "Invalid reimbursement corrections",
        "Invalid reimbursement correction",
        "Invalid reimbursement funding",
        "Invalid historic limit",
        "Invalid reimbursement payment",
        "Invalid payment request snapshot",
        "Invalid reimbursement payment identity",
        "Invalid reimbursement reversal",
        "Reimbursement exceeds requested amount",
        "Reimbursement amount exceeds supported range",
        "Invalid reimbursement component",
    });
    fuzzJsonForm<ReimbursementClaim>(claimText, 13, documented);
    fuzzJsonForm<ReimbursementClaim>(claimAtLimitText, 23, documented);
}

TEST(StoredFormsFuzzTest, ReimbursementSourceKey) {
    fuzzJsonForm<ReimbursementSourceKey>(sourceKeyText, 16,
                                         refusals({"Invalid reimbursement component"}));
}

TEST(StoredFormsFuzzTest, FeeSchedule) {
    // The schedule is read without checking its rates, so only shape and ids can refuse it.
    fuzzJsonForm<IncomeFeeSchedule>(feeScheduleText, 14, refusals({}));
}

TEST(StoredFormsFuzzTest, BookingMetadata) {
    fuzzJsonForm<IncomeBookingMetadata>(
        bookingMetadataText, 15,
        refusals(
            {"booking_metadata_version", "booking_metadata_reference", "booking_metadata_date"}));
}

// The per-record choices are stored as audit metadata: string maps with a fixed key set.
const QString metadataAlphabet = QStringLiteral("0123456789abcdefxyz_-. TRUEtrue");

MetadataEntries mutateEntries(MetadataEntries entries, std::mt19937& random) {
    const auto pick = [&random](qsizetype size) {
        return static_cast<qsizetype>(random() % static_cast<std::uint32_t>(size));
    };
    const int edits = 1 + static_cast<int>(random() % 2);
    for (int i = 0; i < edits && !entries.isEmpty(); ++i) {
        auto& entry = entries[pick(entries.size())];
        QString& text = random() % 4 == 0 ? entry.first : entry.second;
        const QChar c = metadataAlphabet[pick(metadataAlphabet.size())];
        switch (random() % 6) {
            case 0:
                if (!text.isEmpty()) {
                    text[pick(text.size())] = c;
                }
                break;
            case 1:
                text.insert(text.isEmpty() ? 0 : pick(text.size() + 1), c);
                break;
            case 2:
                if (!text.isEmpty()) {
                    text.remove(pick(text.size()), 1);
                }
                break;
            case 3:
                entries.removeAt(pick(entries.size()));
                break;
            case 4:
                entries.append(entries[pick(entries.size())]);
                break;
            default:
                entries.swapItemsAt(pick(entries.size()), pick(entries.size()));
                break;
        }
    }
    return entries;
}

// Every mutated map is refused with the form's own code or decodes to a value whose metadata
// decodes to the same value and the same map.
template <typename T>
void fuzzMetadataForm(const T& seedValue, unsigned seed, QSet<QString> codes) {
    std::mt19937 random(seed);
    const MetadataEntries original = seedValue.metadata().entries();
    ASSERT_EQ(T::decode(original), seedValue);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        const MetadataEntries variant = mutateEntries(original, random);
        const auto value = T::decode(variant);
        if (!value) {
            ++refused;
            EXPECT_EQ(value.error().kind(), DomainErrorKind::format);
            EXPECT_TRUE(codes.contains(value.error().message()))
                << value.error().message().toStdString();
            continue;
        }
        const MetadataEntries written = value->metadata().entries();
        const auto again = T::decode(written);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *value);
        EXPECT_EQ(again->metadata().entries(), written);
    }
    EXPECT_GT(refused, 0);
}

TEST(StoredFormsFuzzTest, PerRecordChoiceMetadata) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    fuzzMetadataForm(ExpenseFullCost(max, QString(64, u'd'), false), 31,
                     {QStringLiteral("Invalid full expense amount confirmation")});
    fuzzMetadataForm(
        *ExpensePaymentDetails::create(max, 7, 100'000'000'000, QStringLiteral("USD"), 250), 32,
        {QStringLiteral("expense_payment_details_invalid")});
    fuzzMetadataForm(*ExpenseReceiptGroupCommit::create(20, QString(64, u'e')), 33,
                     {QStringLiteral("Invalid receipt group commit."),
                      QStringLiteral("Unsupported receipt group commit.")});
    fuzzMetadataForm(*ExpenseReimbursementIntent::create(max, 3, true), 34,
                     {QStringLiteral("expense_reimbursement_invalid")});
    fuzzMetadataForm(*RecurringReimbursementIntent::create(max, false), 35,
                     {QStringLiteral("recurring_reimbursement_invalid")});
    fuzzMetadataForm(
        *ExpenseReimbursementDefault::create(
            4, true, ExpenseReimbursementDefaultCategory::utilities,
            ExpenseTargetKind::propertyGroup,
            DomainId::parse(QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-000000000008")).value()),
        36, {QStringLiteral("expense_reimbursement_default_invalid")});
}

}  // namespace
}  // namespace corvel::domain
