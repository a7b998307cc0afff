#include "corvel_engine/scalars/currency_code.h"

#include "corvel_engine/scalars/currency_metadata_catalog.h"

namespace corvel::engine {

ScalarResult<CurrencyCode> CurrencyCode::parse(const QString& text) {
    const QString operation = QStringLiteral("currency_code_parse");
    const bool wellFormed = text.size() == 3 && std::ranges::all_of(text, [](QChar c) {
                                return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
                            });
    if (!wellFormed) {
        return scalarRejected(ScalarFailureCode::invalidCurrencyCode, operation);
    }
    if (CurrencyMetadataCatalog::minorDigitsOf(text) < 0) {
        return scalarRejected(ScalarFailureCode::missingCurrencyMetadata, operation,
                              {{QStringLiteral("currency_code"), text}});
    }
    return CurrencyCode(text);
}

int CurrencyCode::compareTo(const CurrencyCode& other) const {
    const int c = QString::compare(text_, other.text_, Qt::CaseSensitive);
    return (c > 0) - (c < 0);
}

}  // namespace corvel::engine
