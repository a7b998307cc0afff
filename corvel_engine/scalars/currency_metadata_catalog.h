#pragma once

#include "corvel_engine/scalars/currency_metadata.h"

#include <QList>

namespace corvel::engine {

// The fixed table of the 43 supported currencies.
class CurrencyMetadataCatalog {
public:
    // Operation "currency_metadata_lookup"; always succeeds for a parsed code.
    static ScalarResult<CurrencyMetadata> lookup(const CurrencyCode& currency);

    // Minor digits of a cataloged code text, or -1 when the text is not in the table.
    static int minorDigitsOf(const QString& codeText);
    // Every cataloged code text, alphabetically.
    static QList<QString> codes();
};

}  // namespace corvel::engine
