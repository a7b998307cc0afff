#include "corvel_workflows/imports/csv/import_csv_analysis.h"

#include "corvel_base/crypto/sha256.h"

#include <algorithm>

namespace corvel::workflows {

QString importHeaderSignature(const QStringList& normalizedHeaderKeys,
                              const QStringList& unknownHeaderKeys) {
    QStringList keys = normalizedHeaderKeys + unknownHeaderKeys;
    std::sort(keys.begin(), keys.end());
    return base::Sha256::hexDigest(keys.join(QLatin1Char('|')).toUtf8());
}

QList<ImportResultCode> inCatalogueOrder(const QList<ImportResultCode>& codes) {
    QList<ImportResultCode> ordered;
    for (ImportResultCode code : allImportResultCodes()) {
        if (codes.contains(code)) {
            ordered.append(code);
        }
    }
    return ordered;
}

}  // namespace corvel::workflows
