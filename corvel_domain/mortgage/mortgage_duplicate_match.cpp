#include "corvel_domain/mortgage/mortgage_duplicate_match.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <algorithm>

namespace corvel::domain {

namespace {

QString statementMonth(const MortgageRecordInput& input) {
    const auto period = input.monthlyCostPeriod();
    const LocalDate& date =
        period ? period->first : input.fields().paymentDate.value_or(input.fields().statementDate);
    return date.text().left(7);
}

bool overlaps(const MortgageCategoryAmount& a, const MortgageCategoryAmount& b) {
    return !a.coverageStart().isAfter(b.coverageEnd()) &&
           !b.coverageStart().isAfter(a.coverageEnd());
}

}  // namespace

record_json::Read<QList<MortgageDuplicateMatch>> findMortgageDuplicateMatches(
    const MortgageRecordInput& input, const QList<MortgageRecord>& records,
    const QSet<DomainId>& excludedIds) {
    const MortgageRecordInputFields& f = input.fields();
    QSet<QString> fingerprints;
    if (f.sourceFingerprint) {
        fingerprints.insert(*f.sourceFingerprint);
    }
    CORVEL_READ(ownDocuments, input.documents());
    for (const MortgageSourceDocument& document : ownDocuments) {
        fingerprints.insert(document.fingerprint());
    }
    const auto target = input.target();
    const QSet<DomainId> allocated = input.allocatedPropertyIds();

    QList<MortgageDuplicateMatch> matches;
    for (const MortgageRecord& record : records) {
        if (excludedIds.contains(record.id)) {
            continue;
        }
        const MortgageRecordInputFields& other = record.input.fields();
        CORVEL_READ(documents, record.input.documents());
        bool documentMatch =
            other.sourceFingerprint && fingerprints.contains(*other.sourceFingerprint);
        for (const MortgageSourceDocument& document : documents) {
            documentMatch = documentMatch || fingerprints.contains(document.fingerprint());
        }
        if (documentMatch) {
            matches.append({record,
                            QStringLiteral("This document is already attached to a saved record."),
                            true});
            continue;
        }
        if (record.state != MortgageRecordState::active || other.kind != f.kind) {
            continue;
        }
        const auto otherTarget = record.input.target();
        const bool sameTarget = target && otherTarget && *target == *otherTarget;
        if (!sameTarget && !allocated.intersects(record.input.allocatedPropertyIds())) {
            continue;
        }
        if (other.currencyCode != f.currencyCode) {
            continue;
        }
        if (f.kind == MortgageRecordKind::monthlyStatement) {
            const QString month = statementMonth(input);
            if (month == statementMonth(record.input)) {
                matches.append({record,
                                QStringLiteral("A mortgage statement already covers ") + month +
                                    QStringLiteral(" for this rental listing or an overlapping "
                                                   "building share."),
                                false});
            }
            continue;
        }
        bool paired = false;
        bool sameObligation = false;
        for (const MortgageCategoryAmount& mine : f.categories) {
            for (const MortgageCategoryAmount& theirs : other.categories) {
                if (mine.category() == theirs.category() && overlaps(mine, theirs)) {
                    paired = true;
                    sameObligation = sameObligation || mine.obligationId() == theirs.obligationId();
                }
            }
        }
        if (paired) {
            matches.append(
                {record,
                 QStringLiteral(
                     "Saved yearly costs cover the same cost type and overlapping dates."),
                 sameObligation});
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const MortgageDuplicateMatch& a, const MortgageDuplicateMatch& b) {
                         return a.record.input.fields().statementDate >
                                b.record.input.fields().statementDate;
                     });
    return matches;
}

QString mortgageDuplicateFingerprint(const QList<MortgageDuplicateMatch>& matches) {
    QStringList texts;
    for (const MortgageDuplicateMatch& match : matches) {
        texts.append(match.record.id.text() + u':' + QString::number(match.record.revision) + u':' +
                     match.reason);
    }
    std::sort(texts.begin(), texts.end());
    base::JsonArray array;
    for (const QString& text : texts) {
        array.append(text);
    }
    return base::Sha256::hexDigest(base::writeCompactJson(array));
}

}  // namespace corvel::domain
