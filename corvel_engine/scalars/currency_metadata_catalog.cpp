#include "corvel_engine/scalars/currency_metadata_catalog.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace corvel::engine {

namespace {

struct CatalogRow {
    std::string_view code;
    int minorDigits;
};

// Alphabetical, so lookups can search it.
constexpr std::array<CatalogRow, 43> catalog{{
    {"AED", 2}, {"AUD", 2}, {"BHD", 3}, {"BRL", 2}, {"CAD", 2}, {"CHF", 2}, {"CLP", 0}, {"CNY", 2},
    {"CZK", 2}, {"DKK", 2}, {"EUR", 2}, {"GBP", 2}, {"HKD", 2}, {"HUF", 2}, {"IDR", 2}, {"ILS", 2},
    {"INR", 2}, {"ISK", 0}, {"JOD", 3}, {"JPY", 0}, {"KRW", 0}, {"KWD", 3}, {"MXN", 2}, {"MYR", 2},
    {"NOK", 2}, {"NZD", 2}, {"OMR", 3}, {"PHP", 2}, {"PLN", 2}, {"RON", 2}, {"SAR", 2}, {"SEK", 2},
    {"SGD", 2}, {"THB", 2}, {"TND", 3}, {"TRY", 2}, {"TWD", 2}, {"USD", 2}, {"VND", 0}, {"XAF", 0},
    {"XOF", 0}, {"XPF", 0}, {"ZAR", 2},
}};

static_assert(std::ranges::is_sorted(catalog, {}, &CatalogRow::code));

}  // namespace

int CurrencyMetadataCatalog::minorDigitsOf(const QString& codeText) {
    if (codeText.size() != 3) {
        return -1;
    }
    const QByteArray latin1 = codeText.toLatin1();
    const std::string_view key(latin1.constData(), 3);
    const auto it = std::ranges::lower_bound(catalog, key, {}, &CatalogRow::code);
    if (it == catalog.end() || it->code != key) {
        return -1;
    }
    return it->minorDigits;
}

QList<QString> CurrencyMetadataCatalog::codes() {
    QList<QString> result;
    result.reserve(static_cast<qsizetype>(catalog.size()));
    for (const CatalogRow& row : catalog) {
        result.append(
            QString::fromLatin1(row.code.data(), static_cast<qsizetype>(row.code.size())));
    }
    return result;
}

ScalarResult<CurrencyMetadata> CurrencyMetadataCatalog::lookup(const CurrencyCode& currency) {
    const int digits = minorDigitsOf(currency.text());
    if (digits < 0) {
        return scalarRejected(ScalarFailureCode::missingCurrencyMetadata,
                              QStringLiteral("currency_metadata_lookup"),
                              {{QStringLiteral("currency_code"), currency.text()}});
    }
    return CurrencyMetadata(currency, digits);
}

base::JsonObject CurrencyMetadata::toJson() const {
    return base::JsonObject{
        {QStringLiteral("currency_code"), currency_.text()},
        {QStringLiteral("minor_digits"), minorDigits_},
    };
}

}  // namespace corvel::engine
