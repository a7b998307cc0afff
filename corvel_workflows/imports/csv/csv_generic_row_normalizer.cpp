#include "corvel_workflows/imports/csv/csv_generic_row_normalizer.h"

#include "corvel_engine/scalars/currency_code.h"
#include "corvel_workflows/imports/csv/csv_cell_reading.h"
#include "corvel_workflows/imports/csv/import_row_hasher.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace corvel::workflows {
namespace {

namespace reading = csv_cell_reading;

QUtf8StringView genericCell(const CsvParsedRow& row, const std::optional<qsizetype>& column) {
    return column ? row.cell(*column) : QUtf8StringView();
}

void appendGenericUtf8(std::string& out, QUtf8StringView text) {
    out.append(text.data(), static_cast<std::size_t>(text.size()));
}

void appendGenericBytes(std::string& out, const QByteArray& bytes) {
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArrayView genericView(const std::string& text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell's text; an ASCII cell (the usual one) is widened directly, without the UTF-8 decoder,
// into the hasher's packed texts.
QString genericCellText(QUtf8StringView cell, ImportRowHasher& hasher) {
    const char* const bytes = cell.data();
    const qsizetype size = cell.size();
    for (qsizetype index = 0; index < size; ++index) {
        if (static_cast<unsigned char>(bytes[index]) >= 0x80) {
            return reading::textOf(cell);
        }
    }
    return hasher.packedText(bytes, size);
}

// Codes of one row, reported in catalogue order.
class GenericRowCodes {
public:
    void add(ImportResultCode code) { m_bits |= std::uint32_t{1} << static_cast<int>(code); }
    QList<ImportResultCode> inOrder() const {
        QList<ImportResultCode> codes;
        if (m_bits == 0) {
            return codes;
        }
        for (ImportResultCode code : allImportResultCodes()) {
            if ((m_bits & (std::uint32_t{1} << static_cast<int>(code))) != 0) {
                codes.append(code);
            }
        }
        return codes;
    }

private:
    std::uint32_t m_bits = 0;
};

// The code texts that enter fingerprints, as bytes, without a text conversion per row.
const QByteArray& genericRowClassCode(ImportRowClass rowClass) {
    static const QByteArray codes[] = {
        importRowClassCode(ImportRowClass::reservationEarning).toLatin1(),
        importRowClassCode(ImportRowClass::cancellationEarning).toLatin1(),
        importRowClassCode(ImportRowClass::scheduledReservation).toLatin1(),
        importRowClassCode(ImportRowClass::payout).toLatin1(),
        importRowClassCode(ImportRowClass::adjustment).toLatin1(),
        importRowClassCode(ImportRowClass::informational).toLatin1(),
        importRowClassCode(ImportRowClass::unsupported).toLatin1(),
    };
    return codes[static_cast<int>(rowClass)];
}

const QByteArray& genericComponentCode(domain::ImportFinancialComponent component) {
    using C = domain::ImportFinancialComponent;
    // Indexed by the kind's value, in declaration order.
    static const QByteArray codes[] = {
        importFinancialComponentCode(C::accommodationRevenue).toLatin1(),
        importFinancialComponentCode(C::cleaningRevenue).toLatin1(),
        importFinancialComponentCode(C::otherGuestRevenue).toLatin1(),
        importFinancialComponentCode(C::platformFee).toLatin1(),
        importFinancialComponentCode(C::passThroughTax).toLatin1(),
        importFinancialComponentCode(C::refund).toLatin1(),
        importFinancialComponentCode(C::adjustment).toLatin1(),
        importFinancialComponentCode(C::cohostAmount).toLatin1(),
        importFinancialComponentCode(C::netRentalPayout).toLatin1(),
        importFinancialComponentCode(C::payoutCashMovement).toLatin1(),
    };
    static_assert(std::size(codes) == static_cast<std::size_t>(C::payoutCashMovement) + 1);
    return codes[static_cast<std::size_t>(component)];
}

// The most UTF-8 bytes a text can take: three per UTF-16 unit.
std::size_t genericUtf8Bound(const QString& text) {
    return 3 * static_cast<std::size_t>(text.size());
}

std::size_t genericUtf8Bound(const std::optional<QString>& text) {
    return text ? genericUtf8Bound(*text) : 0;
}

// Writes a text as UTF-8 at `out` (room for genericUtf8Bound of it); returns the end. ASCII, the
// usual text, is written unit by unit.
char* writeGenericText(char* out, const QString& text) {
    char* target = out;
    for (QChar unit : text) {
        if (unit.unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            std::memcpy(out, utf8.constData(), static_cast<std::size_t>(utf8.size()));
            return out + utf8.size();
        }
        *target++ = static_cast<char>(unit.unicode());
    }
    return target;
}

bool genericAttributeSafe(QUtf8StringView value) {
    if (value.size() > 128) {
        return false;
    }
    return std::all_of(value.data(), value.data() + value.size(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == ':' || c == '/' || c == ' ' || c == '-';
    });
}

// A digest that has taken the fixed start ("<profile>|<version>|<class>|<listing key>|") of the
// fingerprints of a listing's rows of one class, made once per profile prefix.
const base::Sha256& genericFingerprintStart(const ImportRowHasher::ListingKey& listingKey,
                                            ImportRowClass rowClass,
                                            const QByteArray& fingerprintPrefix) {
    // The remembered prefix is a copy of the normaliser's own, sharing its bytes: the same bytes
    // need no comparison.
    const bool sameBytes =
        listingKey.fingerprintPrefix.constData() == fingerprintPrefix.constData() &&
        listingKey.fingerprintPrefix.size() == fingerprintPrefix.size();
    if (!sameBytes && listingKey.fingerprintPrefix != fingerprintPrefix) {
        listingKey.fingerprintStarts.clear();
        listingKey.fingerprintPrefix = fingerprintPrefix;
    }
    const auto slot = static_cast<std::size_t>(rowClass);
    if (listingKey.fingerprintStarts.size() <= slot) {
        listingKey.fingerprintStarts.resize(slot + 1);
    }
    std::unique_ptr<base::Sha256>& start = listingKey.fingerprintStarts[slot];
    if (!start) {
        start = std::make_unique<base::Sha256>();
        start->update(fingerprintPrefix);
        start->update(genericRowClassCode(rowClass));
        start->update("|");
        start->update(listingKey.bytes);
        start->update("|");
    }
    return *start;
}

}  // namespace

CsvGenericRowNormalizer::CsvGenericRowNormalizer(const CsvParsedDocument& document)
    : m_profile(document.profile()) {
    const ImportParserProfileDescriptor& descriptor = m_profile.descriptor();
    const QByteArray id = descriptor.id().toUtf8();
    m_fingerprintPrefix = id + '|' + descriptor.version().toUtf8() + '|';
    m_listingPrefix = "listing|" + id + '|';
    m_referencePrefix = "reference|" + id + '|';

    const auto columnOf = [&document](const std::optional<QString>& key) {
        return key ? document.columnOf(*key) : std::nullopt;
    };
    for (auto it = m_profile.rowClasses().cbegin(); it != m_profile.rowClasses().cend(); ++it) {
        m_rowClassTexts.emplace_back(it.key().toUtf8(), it.value());
    }
    m_rowClassColumn = columnOf(m_profile.rowClassHeaderKey());
    m_listingColumn = columnOf(m_profile.listingHeaderKey());
    m_confirmationColumn = columnOf(m_profile.confirmationHeaderKey());
    m_transactionDateColumn = columnOf(m_profile.transactionDateHeaderKey());
    m_startDateColumn = columnOf(m_profile.startDateHeaderKey());
    m_endDateColumn = columnOf(m_profile.endDateHeaderKey());
    m_currencyColumn = columnOf(m_profile.currencyHeaderKey());
    m_nightCountColumn = columnOf(m_profile.nightCountHeaderKey());
    m_bookingDateColumn = columnOf(m_profile.bookingDateHeaderKey());
    if (!m_profile.currencyHeaderKey() && descriptor.currencies().size() == 1) {
        m_fixedCurrency = descriptor.currencies().front();
    }
    // Without a currency column every row has the same currency (one of the descriptor's own):
    // it is checked once.
    m_fixedCurrencyAccepted = m_fixedCurrency && engine::CurrencyCode::parse(*m_fixedCurrency);
    if (m_fixedCurrencyAccepted) {
        m_fixedCurrencyText = ImportRowText(*m_fixedCurrency);
    }
    m_profileIdText = ImportRowText(descriptor.id());
    m_profileVersionText = ImportRowText(descriptor.version());
    m_currencyIssueKey = m_profile.currencyHeaderKey().value_or(QStringLiteral("currency_code"));
    for (const CsvComponentBinding& binding : m_profile.componentBindings()) {
        m_bindings.append(Binding{binding, document.columnOf(binding.headerKey)});
    }
    for (const QString& key : m_profile.attributeHeaderKeys()) {
        m_attributes.append(Attribute{key, document.columnOf(key)});
    }
}

std::optional<ImportRowClass> CsvGenericRowNormalizer::rowClassOf(QUtf8StringView cell) const {
    // Valid UTF-8 on both sides: equal texts have equal bytes.
    for (const auto& [text, rowClass] : m_rowClassTexts) {
        if (QByteArrayView(text) == QByteArrayView(cell.data(), cell.size())) {
            return rowClass;
        }
    }
    return std::nullopt;
}

ImportRowNormalization CsvGenericRowNormalizer::normalize(const CsvParsedRow& row,
                                                          ImportRowHasher& hasher) const {
    ImportRowNormalization result;
    normalizeInto(row, hasher, result.row, result.issues);
    return result;
}

void CsvGenericRowNormalizer::normalizeInto(const CsvParsedRow& row, ImportRowHasher& hasher,
                                            ImportNormalizedRow& normalized,
                                            QList<ImportFieldIssue>& issues) const {
    GenericRowCodes codes;
    const auto issue = [&](const QString& key, ImportResultCode code) {
        codes.add(code);
        issues.append(ImportFieldIssue{key, code, row.rowIndex()});
    };

    normalized.rowIndex = row.rowIndex();
    normalized.setProfileId(m_profileIdText);
    normalized.setProfileVersion(m_profileVersionText);

    // Row class.
    const std::optional<ImportRowClass> rowClass = rowClassOf(genericCell(row, m_rowClassColumn));
    normalized.rowClass = rowClass.value_or(ImportRowClass::unsupported);
    if (!rowClass) {
        issue(m_profile.rowClassHeaderKey(), ImportResultCode::unknownRequiredSemantic);
    }

    // Listing: hashed even when empty, so the row still has a key.
    const QUtf8StringView listing = genericCell(row, m_listingColumn);
    if (listing.isEmpty()) {
        issue(m_profile.listingHeaderKey(), ImportResultCode::unknownRequiredSemantic);
    }
    std::string* text = &hasher.plainText();
    appendGenericBytes(*text, m_listingPrefix);
    appendGenericUtf8(*text, listing);
    const ImportRowHasher::ListingKey& listingKey = hasher.listingKeyOf(genericView(*text));
    normalized.setSourceListingKey(listingKey.rowText);

    // Currency: the profile's single one, or the row's own cell.
    if (m_profile.currencyHeaderKey()) {
        const ImportRowText& currency = hasher.sharedRowText(genericCell(row, m_currencyColumn));
        const QString& currencyText = currency.text();
        const bool parses = engine::CurrencyCode::parse(currencyText).has_value();
        if (!parses || !m_profile.descriptor().currencies().contains(currencyText)) {
            issue(m_currencyIssueKey, ImportResultCode::currencyMismatch);
        }
        if (parses) {
            normalized.setCurrencyCode(currency);
        }
    } else if (m_fixedCurrencyAccepted) {
        normalized.setCurrencyCode(m_fixedCurrencyText);
    } else {
        issue(m_currencyIssueKey, ImportResultCode::currencyMismatch);
    }

    // Dates under the profile's rule; an empty cell is no date and no issue. The first column
    // read is remembered: the transaction date, read first, is often the end date, which is then
    // not parsed again (each reading still raises its own issue).
    std::optional<qsizetype> readColumn;
    std::optional<engine::LocalDate> readColumnDate;
    const auto readDate = [&](const std::optional<qsizetype>& column,
                              const QString& key) -> std::optional<engine::LocalDate> {
        const QUtf8StringView cell = genericCell(row, column);
        if (cell.isEmpty()) {
            return std::nullopt;
        }
        std::optional<engine::LocalDate> date;
        if (readColumn && readColumn == column) {
            date = readColumnDate;
        } else {
            date = reading::readDate(cell, m_profile.dateRule());
            if (!readColumn) {
                readColumn = column;
                readColumnDate = date;
            }
        }
        if (!date) {
            issue(key, ImportResultCode::unknownRequiredSemantic);
        }
        return date;
    };
    std::optional<engine::LocalDate> transactionDate;
    if (m_profile.transactionDateHeaderKey()) {
        transactionDate = readDate(m_transactionDateColumn, *m_profile.transactionDateHeaderKey());
    }
    const std::optional<engine::LocalDate> startDate =
        readDate(m_startDateColumn, m_profile.startDateHeaderKey());
    const std::optional<engine::LocalDate> endDate =
        readDate(m_endDateColumn, m_profile.endDateHeaderKey());
    normalized.setStartDate(startDate);
    normalized.setEndDate(endDate);
    normalized.setTransactionDate(transactionDate);

    // The booking date is informative: an unreadable one is simply left out.
    if (m_profile.bookingDateHeaderKey()) {
        const QUtf8StringView cell = genericCell(row, m_bookingDateColumn);
        if (!cell.isEmpty()) {
            if (const auto booked = reading::readDate(
                    cell,
                    m_profile.bookingDateRule().value_or(CsvSourceDateRule::usSlashMonthDayYear))) {
                normalized.setBookingDate(booked);
            }
        }
    }

    // Night count.
    const std::optional<std::int64_t> nights =
        reading::readPositiveCount(genericCell(row, m_nightCountColumn));
    if (!nights || !startDate || !endDate || startDate->daysUntil(*endDate) != *nights) {
        issue(m_profile.nightCountHeaderKey(), ImportResultCode::unknownRequiredSemantic);
    }

    // Money bindings, only for a row with a currency.
    if (normalized.currencyCode()) {
        for (const Binding& binding : m_bindings) {
            const QUtf8StringView cell = genericCell(row, binding.column);
            if (cell.isEmpty()) {
                continue;
            }
            std::optional<std::int64_t> minor;
            if (binding.binding.moneyRule == CsvSourceMoneyRule::usdSymbolMajorUnits &&
                *normalized.currencyCode() == QLatin1String("USD")) {
                minor = reading::readUsdSymbolMinorUnits(cell);
            }
            if (!minor) {
                issue(binding.binding.headerKey, ImportResultCode::unknownRequiredSemantic);
                continue;
            }
            // The row's currency, as the row holds it.
            normalized.components.append(ImportNormalizedComponent{
                binding.binding.component, *minor, normalized.currencyCodeText()});
        }
    }

    // Attributes: only short, plain values are kept.
    for (const Attribute& attribute : m_attributes) {
        const QUtf8StringView cell = genericCell(row, attribute.column);
        if (cell.isEmpty()) {
            continue;
        }
        if (genericAttributeSafe(cell)) {
            // The worker's own copy of the key: rows on every core copying the one key would
            // contend for its reference count.
            normalized.attributes.append({hasher.ownCopy(attribute.key), hasher.sharedText(cell)});
        } else {
            issue(attribute.key, ImportResultCode::unknownRequiredSemantic);
        }
    }

    const QUtf8StringView confirmation = genericCell(row, m_confirmationColumn);
    if (!confirmation.isEmpty()) {
        text = &hasher.plainText();
        appendGenericBytes(*text, m_referencePrefix);
        appendGenericUtf8(*text, confirmation);
        normalized.bookingReference = hasher.digestOfUtf8(genericView(*text));
    }

    // Stable insertion sort by code text: a row has few components.
    ImportNormalizedComponent* const sorted = normalized.components.begin();
    for (qsizetype next = 1; next < normalized.components.size(); ++next) {
        for (qsizetype at = next; at > 0 && genericComponentCode(sorted[at].kind) <
                                                genericComponentCode(sorted[at - 1].kind);
             --at) {
            std::swap(sorted[at], sorted[at - 1]);
        }
    }

    // Fingerprint: identity, dates, currency and components; never the record number.
    // The fixed start ("<profile>|<version>|<class>|<listing key>|") is hashed once per
    // listing and class.
    const base::Sha256& fingerprintStart =
        genericFingerprintStart(listingKey, normalized.rowClass, m_fingerprintPrefix);
    // Written in place into the reused buffer, sized first for the longest text the row can give.
    std::size_t bound = 64 + 3 * 11 + 1 + genericUtf8Bound(normalized.currencyCode());
    for (const ImportNormalizedComponent& component : normalized.components) {
        bound += 1 + static_cast<std::size_t>(genericComponentCode(component.kind).size()) + 1 +
                 20 + 1 + genericUtf8Bound(component.currencyCode());
    }
    text = &hasher.plainText();
    text->resize(bound);
    char* const textStart = text->data();
    char* out = textStart;
    if (normalized.bookingReference) {
        out = normalized.bookingReference->writeHex(out);
    }
    for (const std::optional<engine::LocalDate>* date :
         std::array<const std::optional<engine::LocalDate>*, 3>{&transactionDate, &startDate,
                                                                &endDate}) {
        *out++ = '|';
        if (*date) {
            out = reading::writeIsoDate(out, **date);
        }
    }
    *out++ = '|';
    if (normalized.currencyCode()) {
        out = writeGenericText(out, *normalized.currencyCode());
    }
    for (const ImportNormalizedComponent& component : normalized.components) {
        *out++ = '|';
        const QByteArray& code = genericComponentCode(component.kind);
        std::memcpy(out, code.constData(), static_cast<std::size_t>(code.size()));
        out += code.size();
        *out++ = ':';
        out = std::to_chars(out, out + 20, component.minorUnits).ptr;
        *out++ = ':';
        out = writeGenericText(out, component.currencyCode());
    }
    text->resize(static_cast<std::size_t>(out - textStart));
    normalized.rowFingerprint = hasher.digestContinuing(fingerprintStart, genericView(*text));

    // A UTF-8 cell has at least as many bytes as UTF-16 units: one of up to 160 bytes is kept
    // whole, a longer one only when its text is short enough.
    if (!confirmation.isEmpty()) {
        QString confirmationCode = confirmation.size() <= 160
                                       ? genericCellText(confirmation, hasher)
                                       : reading::textOf(confirmation);
        if (confirmationCode.size() <= 160) {
            normalized.confirmationCode = std::move(confirmationCode);
        }
    }
    normalized.resultCodes = codes.inOrder();
}

}  // namespace corvel::workflows
