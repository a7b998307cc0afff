#include "corvel_workflows/imports/csv/airbnb_earnings_normalizer.h"

#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_workflows/imports/csv/csv_cell_reading.h"
#include "corvel_workflows/imports/csv/import_row_hasher.h"

#include <QList>

#include <cstdint>

namespace corvel::workflows {
namespace {

namespace reading = csv_cell_reading;
using domain::ImportFinancialComponent;

// The texts every earnings row carries, as rows hold them.
const ImportRowText& earningsProfileIdText() {
    static const ImportRowText text(QStringLiteral("airbnb_earnings_us_en"));
    return text;
}

const ImportRowText& earningsProfileVersionText() {
    static const ImportRowText text(QStringLiteral("1.0.0"));
    return text;
}

const ImportRowText& earningsUsdText() {
    static const ImportRowText text(QStringLiteral("USD"));
    return text;
}

__extension__ typedef __int128 EarningsWideSum;

enum class EarningsLineType {
    reservation,
    payout,
    resolutionPayout,
    resolutionAdjustment,
    adjustment,
    unrecognised
};

EarningsLineType earningsLineType(const std::optional<QUtf8StringView>& cell) {
    if (!cell) {
        return EarningsLineType::unrecognised;
    }
    const QUtf8StringView type = *cell;
    if (type == QUtf8StringView("Reservation")) {
        return EarningsLineType::reservation;
    }
    if (type == QUtf8StringView("Payout")) {
        return EarningsLineType::payout;
    }
    if (type == QUtf8StringView("Resolution Payout")) {
        return EarningsLineType::resolutionPayout;
    }
    if (type == QUtf8StringView("Resolution Adjustment")) {
        return EarningsLineType::resolutionAdjustment;
    }
    if (type == QUtf8StringView("Adjustment")) {
        return EarningsLineType::adjustment;
    }
    return EarningsLineType::unrecognised;
}

bool earningsAdjustmentType(EarningsLineType type) {
    return type == EarningsLineType::resolutionPayout ||
           type == EarningsLineType::resolutionAdjustment || type == EarningsLineType::adjustment;
}

const engine::CurrencyCode& earningsUsd() {
    static const engine::CurrencyCode usd = *engine::CurrencyCode::parse(QStringLiteral("USD"));
    return usd;
}

// Cents of an amount cell: an optional sign, digits optionally grouped by commas, at most two
// decimals, no currency symbol.
std::optional<std::int64_t> earningsCents(QUtf8StringView cell) {
    const auto money = engine::Money::parseMajorUnits(reading::textOf(cell), earningsUsd());
    if (!money) {
        return std::nullopt;
    }
    return money->minorUnits();
}

std::optional<QUtf8StringView> earningsCell(const CsvParsedRow& row,
                                            const std::optional<qsizetype>& column) {
    if (!column) {
        return std::nullopt;
    }
    return row.cell(*column);
}

bool earningsNonEmpty(const std::optional<QUtf8StringView>& cell) {
    return cell && !cell->isEmpty();
}

QByteArray earningsCentsText(const std::optional<std::int64_t>& cents) {
    return cents ? QByteArray::number(static_cast<qlonglong>(*cents)) : QByteArrayLiteral("null");
}

bool earningsZeroOrAbsent(const std::optional<std::int64_t>& cents) {
    return !cents || *cents == 0;
}

constexpr char kEarningsReservationsKeySpace[] = "airbnb_reservations_us_en";

}  // namespace

AirbnbEarningsNormalizer::AirbnbEarningsNormalizer(const CsvParsedDocument& document) {
    const auto column = [&document](const char* key) {
        return document.columnOf(QString::fromLatin1(key));
    };
    m_columns = Columns{
        .type = column("type"),
        .currency = column("currency"),
        .date = column("date"),
        .startDate = column("start_date"),
        .endDate = column("end_date"),
        .bookingDate = column("booking_date"),
        .nights = column("nights"),
        .listing = column("listing"),
        .confirmation = column("confirmation_code"),
        .amount = column("amount"),
        .gross = column("gross_earnings"),
        .serviceFee = column("service_fee"),
        .fastPayFee = column("fast_pay_fee"),
        .cleaningFee = column("cleaning_fee"),
        .paidOut = column("paid_out"),
        .remittedTax = column("airbnb_remitted_tax"),
    };
}

ImportNormalizedRow AirbnbEarningsNormalizer::normalize(
    const CsvParsedRow& row, const std::optional<QString>& payoutReference) const {
    ImportRowHasher hasher;
    return normalize(row, payoutReference, hasher);
}

ImportNormalizedRow AirbnbEarningsNormalizer::normalize(
    const CsvParsedRow& row, const std::optional<QString>& payoutReference,
    ImportRowHasher& hasher) const {
    ImportNormalizedRow normalized;
    normalizeInto(row, payoutReference, hasher, normalized);
    return normalized;
}

void AirbnbEarningsNormalizer::normalizeInto(const CsvParsedRow& row,
                                             const std::optional<QString>& payoutReference,
                                             ImportRowHasher& hasher,
                                             ImportNormalizedRow& normalized) const {
    QList<ImportResultCode> codes;
    const auto raise = [&codes](ImportResultCode code) {
        if (!codes.contains(code)) {
            codes.append(code);
        }
    };

    const std::optional<QUtf8StringView> typeCell = earningsCell(row, m_columns.type);
    const EarningsLineType type = earningsLineType(typeCell);
    const bool reservation = type == EarningsLineType::reservation;
    const bool payout = type == EarningsLineType::payout;
    if (type == EarningsLineType::unrecognised) {
        raise(ImportResultCode::unknownRequiredSemantic);
    }

    const std::optional<QUtf8StringView> currencyCell = earningsCell(row, m_columns.currency);
    if (!currencyCell || *currencyCell != QUtf8StringView("USD")) {
        raise(ImportResultCode::currencyMismatch);
    }

    const auto readDate = [&](const std::optional<qsizetype>& column,
                              bool required) -> std::optional<engine::LocalDate> {
        const std::optional<QUtf8StringView> cell = earningsCell(row, column);
        if (!earningsNonEmpty(cell)) {
            if (required) {
                raise(ImportResultCode::unknownRequiredSemantic);
            }
            return std::nullopt;
        }
        std::optional<engine::LocalDate> date = reading::readUsSlashDate(*cell);
        if (!date) {
            raise(ImportResultCode::unknownRequiredSemantic);
        }
        return date;
    };
    const std::optional<engine::LocalDate> date = readDate(m_columns.date, true);
    const std::optional<engine::LocalDate> startDate = readDate(m_columns.startDate, reservation);
    const std::optional<engine::LocalDate> endDate = readDate(m_columns.endDate, reservation);
    const std::optional<engine::LocalDate> bookingDate = readDate(m_columns.bookingDate, false);

    if (reservation && startDate && endDate) {
        const std::optional<QUtf8StringView> nightsCell = earningsCell(row, m_columns.nights);
        const std::optional<std::int64_t> nights =
            nightsCell ? reading::readWholeNumber(*nightsCell) : std::nullopt;
        if (!nights || *nights < 1 || *nights != startDate->daysUntil(*endDate)) {
            raise(ImportResultCode::unknownRequiredSemantic);
        }
    }

    const std::optional<QUtf8StringView> listingCell = earningsCell(row, m_columns.listing);
    const std::optional<QUtf8StringView> confirmationCell =
        earningsCell(row, m_columns.confirmation);
    if (!payout && (!earningsNonEmpty(listingCell) || !earningsNonEmpty(confirmationCell))) {
        raise(ImportResultCode::unknownRequiredSemantic);
    }

    const auto readCents = [&](const std::optional<qsizetype>& column,
                               bool required) -> std::optional<std::int64_t> {
        const std::optional<QUtf8StringView> cell = earningsCell(row, column);
        if (!earningsNonEmpty(cell)) {
            if (required) {
                raise(ImportResultCode::unknownRequiredSemantic);
            }
            return std::nullopt;
        }
        std::optional<std::int64_t> cents = earningsCents(*cell);
        if (!cents) {
            raise(ImportResultCode::unknownRequiredSemantic);
        }
        return cents;
    };
    const std::optional<std::int64_t> amount = readCents(m_columns.amount, !payout);
    const std::optional<std::int64_t> gross = readCents(m_columns.gross, reservation);
    const std::optional<std::int64_t> serviceFee = readCents(m_columns.serviceFee, reservation);
    const std::optional<std::int64_t> fastPayFee = readCents(m_columns.fastPayFee, false);
    const std::optional<std::int64_t> cleaningFee = readCents(m_columns.cleaningFee, false);
    readCents(m_columns.paidOut, payout);
    readCents(m_columns.remittedTax, false);

    ImportNormalizedComponents components;
    const ImportRowText& usd = earningsUsdText();
    if (reservation && amount && gross && serviceFee) {
        const std::int64_t cleaning = cleaningFee.value_or(0);
        if (*amount < 0 || *serviceFee < 0 || *gross < 0) {
            raise(ImportResultCode::unknownRequiredSemantic);
        } else if (cleaning < 0 || cleaning > *gross || !earningsZeroOrAbsent(fastPayFee)) {
            raise(ImportResultCode::unknownRequiredSemantic);
        } else if (static_cast<EarningsWideSum>(*gross) - *serviceFee != *amount) {
            raise(ImportResultCode::unknownRequiredSemantic);
        } else {
            components.append({ImportFinancialComponent::otherGuestRevenue, *gross, usd});
            components.append({ImportFinancialComponent::platformFee, *serviceFee, usd});
        }
    } else if (earningsAdjustmentType(type) && amount) {
        std::int64_t revenue = 0;
        if (gross && *gross == *amount && earningsZeroOrAbsent(serviceFee) &&
            earningsZeroOrAbsent(fastPayFee)) {
            components.append({ImportFinancialComponent::otherGuestRevenue, *amount, usd});
        } else if (type == EarningsLineType::adjustment && !gross && *amount < 0 && serviceFee &&
                   *serviceFee >= 1 && earningsZeroOrAbsent(fastPayFee) &&
                   !__builtin_sub_overflow(*amount, *serviceFee, &revenue)) {
            // Revenue minus the fee gives back the amount: both carry the adjustment's sign.
            components.append({ImportFinancialComponent::otherGuestRevenue, revenue, usd});
            components.append({ImportFinancialComponent::platformFee, -*serviceFee, usd});
        } else if (!gross && earningsZeroOrAbsent(fastPayFee)) {
            components.append({ImportFinancialComponent::netRentalPayout, *amount, usd});
            raise(ImportResultCode::adjustmentBreakdownUnknown);
        } else {
            raise(ImportResultCode::unknownRequiredSemantic);
        }
    }

    QByteArray text;
    text.reserve(256);
    std::optional<ImportRowDigest> reference;
    if (earningsNonEmpty(confirmationCell)) {
        text.append("reference|");
        text.append(kEarningsReservationsKeySpace);
        text.append('|');
        text.append(confirmationCell->data(), confirmationCell->size());
        reference = hasher.digestOfUtf8(text);
    }

    // The line's content, the identity of an adjustment and the body of the fingerprint.
    QByteArray content;
    content.reserve(256);
    const auto appendRaw = [&content](const std::optional<QUtf8StringView>& cell) {
        if (cell) {
            content.append(cell->data(), cell->size());
        } else {
            content.append("null");
        }
    };
    appendRaw(typeCell);
    content.append('|');
    if (reference) {
        reference->appendHex(content);
    } else {
        content.append("null");
    }
    content.append('|');
    if (listingCell) {
        content.append(listingCell->data(), listingCell->size());
    }
    content.append('|');
    if (date) {
        reading::appendIsoDate(content, *date);
    } else {
        content.append("null");
    }
    for (const std::optional<std::int64_t>* cents :
         {&amount, &gross, &serviceFee, &fastPayFee, &cleaningFee}) {
        content.append('|');
        content.append(earningsCentsText(*cents));
    }
    content.append('|');
    appendRaw(earningsCell(row, m_columns.remittedTax));

    normalized.rowIndex = row.rowIndex();
    normalized.setProfileId(earningsProfileIdText());
    normalized.setProfileVersion(earningsProfileVersionText());
    normalized.rowClass = payout        ? ImportRowClass::informational
                          : reservation ? ImportRowClass::reservationEarning
                                        : ImportRowClass::adjustment;

    text.resize(0);
    text.append("listing|");
    text.append(kEarningsReservationsKeySpace);
    text.append('|');
    if (listingCell) {
        text.append(listingCell->data(), listingCell->size());
    }
    normalized.setSourceListingKey(hasher.listingKeyOf(text).rowText);

    text.resize(0);
    text.append("airbnb_earnings_us_en|1.0.0|");
    text.append(content);
    for (const std::optional<engine::LocalDate>* stayDate : {&startDate, &endDate}) {
        text.append('|');
        if (*stayDate) {
            reading::appendIsoDate(text, **stayDate);
        } else {
            text.append("null");
        }
    }
    normalized.rowFingerprint = hasher.digestOfUtf8(text);

    if (reservation) {
        normalized.bookingReference = reference;
    } else if (!payout) {
        text.resize(0);
        text.append("adjustment|");
        text.append(content);
        normalized.bookingReference = hasher.digestOfUtf8(text);
    }

    normalized.setTransactionDate(date);
    normalized.setBookingDate(bookingDate);
    if (confirmationCell) {
        const QString confirmation = reading::textOf(*confirmationCell);
        if (!confirmation.isEmpty() && confirmation.size() <= 160) {
            normalized.confirmationCode = confirmation;
        }
    }
    if (payoutReference) {
        normalized.setPayoutReference(ImportRowText::own(*payoutReference));
    }
    if (!payout) {
        normalized.setStartDate(startDate);
        normalized.setEndDate(endDate);
    }
    if (currencyCell) {
        normalized.setCurrencyCode(hasher.sharedRowText(*currencyCell));
    }
    normalized.components = std::move(components);

    normalized.attributes.append({QStringLiteral("source_type"), typeCell
                                                                     ? hasher.sharedText(*typeCell)
                                                                     : QStringLiteral("unknown")});
    if (earningsAdjustmentType(type) && reference) {
        normalized.attributes.append({QStringLiteral("booking_reference"), reference->hex()});
    }
    if (codes.contains(ImportResultCode::adjustmentBreakdownUnknown) && serviceFee) {
        normalized.attributes.append(
            {QStringLiteral("unclassified_service_fee_minor"), QString::number(*serviceFee)});
    }
    normalized.resultCodes = std::move(codes);
}

QHash<qint64, QString> verifiedAirbnbPayoutReferences(const CsvParsedDocument& document) {
    const auto column = [&document](const char* key) {
        return document.columnOf(QString::fromLatin1(key));
    };
    const std::optional<qsizetype> typeColumn = column("type");
    const std::optional<qsizetype> referenceColumn = column("reference_code");
    const std::optional<qsizetype> paidOutColumn = column("paid_out");
    const std::optional<qsizetype> currencyColumn = column("currency");
    const std::optional<qsizetype> confirmationColumn = column("confirmation_code");
    const std::optional<qsizetype> amountColumn = column("amount");

    QHash<qint64, QString> references;
    std::optional<qsizetype> head;
    QList<qsizetype> members;

    const auto usdCell = [&](const CsvParsedRow& row) {
        const std::optional<QUtf8StringView> cell = earningsCell(row, currencyColumn);
        return cell && *cell == QUtf8StringView("USD");
    };
    const auto closeGroup = [&] {
        if (!head || members.isEmpty()) {
            return;
        }
        const CsvParsedRow payoutRow = document.row(*head);
        const std::optional<QUtf8StringView> referenceCell =
            earningsCell(payoutRow, referenceColumn);
        if (!referenceCell) {
            return;
        }
        const QString reference = reading::textOf(*referenceCell).trimmed();
        if (reference.isEmpty() || reference.size() > 160 ||
            std::any_of(reference.cbegin(), reference.cend(), [](QChar unit) {
                return unit.unicode() <= 0x1F || unit.unicode() == 0x7F;
            })) {
            return;
        }
        const std::optional<QUtf8StringView> paidCell = earningsCell(payoutRow, paidOutColumn);
        const std::optional<std::int64_t> paid =
            earningsNonEmpty(paidCell) ? earningsCents(*paidCell) : std::nullopt;
        if (!paid || !usdCell(payoutRow)) {
            return;
        }
        EarningsWideSum sum = 0;
        for (qsizetype member : members) {
            const CsvParsedRow memberRow = document.row(member);
            const EarningsLineType type = earningsLineType(earningsCell(memberRow, typeColumn));
            const std::optional<QUtf8StringView> amountCell = earningsCell(memberRow, amountColumn);
            const std::optional<std::int64_t> amount =
                earningsNonEmpty(amountCell) ? earningsCents(*amountCell) : std::nullopt;
            if ((type != EarningsLineType::reservation && !earningsAdjustmentType(type)) ||
                !usdCell(memberRow) ||
                !earningsNonEmpty(earningsCell(memberRow, confirmationColumn)) || !amount) {
                return;
            }
            sum += *amount;
        }
        if (sum != *paid) {
            return;
        }
        for (qsizetype member : members) {
            references.insert(document.row(member).rowIndex(), reference);
        }
    };

    for (qsizetype index = 0; index < document.rowCount(); ++index) {
        const CsvParsedRow row = document.row(index);
        if (earningsLineType(earningsCell(row, typeColumn)) == EarningsLineType::payout) {
            closeGroup();
            head = index;
            members.clear();
        } else if (head) {
            members.append(index);
        }
    }
    closeGroup();
    return references;
}

}  // namespace corvel::workflows
