#include "corvel_data/replica/mortgage_payloads_v1.h"

#include "corvel_domain/mortgage/mortgage_record_validation.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::MortgageAmountEvidence;
using domain::MortgageCategoryAmount;
using domain::MortgageRecordKind;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;
using sync::ProtocolResult;

constexpr qsizetype mortgagePayloadMaxIds = 4096;
constexpr qsizetype mortgagePayloadMaxCategories = 64;
constexpr qsizetype mortgagePayloadMaxEscrowLoans = 32;
constexpr qsizetype mortgagePayloadProvenanceUnits = 2000;
constexpr qsizetype mortgagePayloadNotesUnits = 2000;
constexpr qsizetype mortgagePayloadLabelUnits = 160;

std::unexpected<sync::ProtocolFormatError> mortgagePayloadRefused(const char* code = "") {
    return sync::protocolFailure(QString::fromLatin1(code));
}

ProtocolResult<CanonicalValue> mortgagePayloadParse(const QString& text) {
    base::JsonReadOptions options;
    options.maxDepth = sync::kCanonicalMaxDepth;
    auto read = base::readJson(text.toUtf8(), options);
    if (!read) {
        return mortgagePayloadRefused();
    }
    return std::move(*read);
}

bool mortgagePayloadNonBlank(const QString& text, qsizetype maximum) {
    return text.size() <= maximum && !text.trimmed().isEmpty();
}

bool mortgagePayloadSupportsCost(MortgageAmountEvidence evidence) {
    return evidence == MortgageAmountEvidence::appliedPayment ||
           evidence == MortgageAmountEvidence::reportedCost;
}

bool mortgagePayloadFingerprint(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

bool mortgagePayloadCurrency(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{3}$"));
    return pattern.match(text).hasMatch();
}

// The four leading digits of a date text: its year.
int mortgagePayloadYear(const domain::LocalDate& date) {
    return date.text().left(4).toInt();
}

bool mortgagePayloadDistinctKeys(const QList<MortgageCategoryAmount>& categories) {
    QSet<QString> keys;
    for (const MortgageCategoryAmount& amount : categories) {
        if (keys.contains(amount.key())) {
            return false;
        }
        keys.insert(amount.key());
    }
    return true;
}

QList<MortgageCategoryAmount> mortgagePayloadSorted(QList<MortgageCategoryAmount> categories) {
    std::stable_sort(categories.begin(), categories.end(),
                     [](const MortgageCategoryAmount& a, const MortgageCategoryAmount& b) {
                         return a.key() < b.key();
                     });
    return categories;
}

template <class T>
CanonicalValue mortgagePayloadTextOrNull(const std::optional<T>& value) {
    return value ? CanonicalValue(value->text()) : CanonicalValue();
}

}  // namespace

ProtocolResult<CanonicalMap> MortgagePayloadsV1::object(const QString& text) {
    if (text.size() > maxPayloadUnits) {
        return mortgagePayloadRefused();
    }
    auto parsed = mortgagePayloadParse(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return sync::object(*parsed);
}

ProtocolResult<QList<DomainId>> MortgagePayloadsV1::ids(const QString& text) {
    auto parsed = mortgagePayloadParse(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const CanonicalList* list = parsed->toArray();
    if (list == nullptr || list->size() > mortgagePayloadMaxIds) {
        return mortgagePayloadRefused();
    }
    QList<DomainId> ids;
    QSet<QString> seen;
    for (const CanonicalValue& entry : *list) {
        const QString* id = entry.toString();
        if (id == nullptr) {
            return mortgagePayloadRefused();
        }
        auto parsedId = DomainId::parse(*id);
        if (!parsedId) {
            return sync::protocolFailure(parsedId.error().message());
        }
        if (seen.contains(*id)) {
            return mortgagePayloadRefused();
        }
        seen.insert(*id);
        ids.append(std::move(*parsedId));
    }
    return ids;
}

ProtocolCheck MortgagePayloadsV1::closed(const CanonicalValue& received,
                                         const CanonicalValue& expected) {
    if (const CanonicalMap* map = received.toObject()) {
        const CanonicalMap* normal = expected.toObject();
        if (normal == nullptr) {
            return mortgagePayloadRefused();
        }
        for (const auto& [key, value] : map->members()) {
            const CanonicalValue* other = normal->find(key);
            if (other == nullptr) {
                return mortgagePayloadRefused("unknown_mortgage_payload_field");
            }
            CORVEL_PROTOCOL_TRY(closed(value, *other));
        }
        return {};
    }
    if (const CanonicalList* list = received.toArray()) {
        const CanonicalList* normal = expected.toArray();
        if (normal == nullptr || normal->size() != list->size()) {
            return mortgagePayloadRefused();
        }
        for (qsizetype i = 0; i < list->size(); ++i) {
            CORVEL_PROTOCOL_TRY(closed(list->at(i), normal->at(i)));
        }
        return {};
    }
    return sync::requireProtocol(received == expected, "");
}

CanonicalMap MortgagePayloadsV1::categoryJson(const MortgageCategoryAmount& amount) {
    CanonicalMap json = amount.toJson();
    QList<DomainId> loans = amount.escrowLoanIds();
    std::sort(loans.begin(), loans.end());
    CanonicalList loanTexts;
    for (const DomainId& loan : loans) {
        loanTexts.append(loan.text());
    }
    json.insert(QStringLiteral("escrow_loan_ids"), loanTexts);
    json.insert(QStringLiteral("escrow_coverage_complete_reviewed"),
                amount.escrowCoverageCompleteReviewed());
    return json;
}

ProtocolResult<MortgageCategoryAmount> MortgagePayloadsV1::category(const CanonicalMap& object) {
    auto amount = MortgageCategoryAmount::fromJson(object);
    if (!amount) {
        return mortgagePayloadRefused();
    }
    CORVEL_PROTOCOL_TRY(closed(object, categoryJson(*amount)));
    CORVEL_PROTOCOL_TRY(categoryShape(*amount));
    return std::move(*amount);
}

ProtocolResult<QList<MortgageCategoryAmount>> MortgagePayloadsV1::categories(const QString& text) {
    if (text.size() > maxPayloadUnits) {
        return mortgagePayloadRefused();
    }
    auto parsed = mortgagePayloadParse(text);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const CanonicalList* list = parsed->toArray();
    if (list == nullptr || list->size() > mortgagePayloadMaxCategories) {
        return mortgagePayloadRefused();
    }
    QList<MortgageCategoryAmount> amounts;
    for (const CanonicalValue& entry : *list) {
        auto map = sync::object(entry);
        if (!map) {
            return std::unexpected(map.error());
        }
        auto amount = category(*map);
        if (!amount) {
            return std::unexpected(amount.error());
        }
        amounts.append(std::move(*amount));
    }
    if (!mortgagePayloadDistinctKeys(amounts)) {
        return mortgagePayloadRefused();
    }
    return amounts;
}

ProtocolCheck MortgagePayloadsV1::categoryShape(const MortgageCategoryAmount& amount) {
    const auto evidence = amount.evidence();
    const bool countable = mortgagePayloadSupportsCost(evidence);
    const QList<DomainId>& loans = amount.escrowLoanIds();
    const bool loansDistinct = QSet<DomainId>(loans.cbegin(), loans.cend()).size() == loans.size();
    const bool valid =
        !amount.coverageStart().isAfter(amount.coverageEnd()) &&
        mortgagePayloadNonBlank(amount.provenance(), mortgagePayloadProvenanceUnits) &&
        loans.size() <= mortgagePayloadMaxEscrowLoans && loansDistinct &&
        (loans.isEmpty() ||
         (amount.category() != domain::MortgageCostCategory::interest &&
          amount.paymentFunding() == domain::MortgagePaymentFunding::escrow && countable)) &&
        (amount.paymentFunding() == domain::MortgagePaymentFunding::unknown || countable) &&
        (!amount.noCostPeriodReviewed() ||
         (amount.amountMinor() == std::optional<std::int64_t>(0) && countable)) &&
        amount.estimateBasisRecordId().has_value() == amount.estimateBasisVersion().has_value() &&
        (evidence == MortgageAmountEvidence::estimate) == amount.estimateBasisKind().has_value() &&
        (amount.estimateBasisKind() ==
         std::optional(domain::MortgageEstimateBasisKind::priorConfirmedAnnual)) ==
            amount.estimateBasisRecordId().has_value() &&
        (!amount.amountMinor() || *amount.amountMinor() >= 0) &&
        (!amount.estimateBasisVersion() || *amount.estimateBasisVersion() >= 1);
    return sync::requireProtocol(valid, "invalid_mortgage_category");
}

ProtocolResult<domain::MortgageRecordInput> MortgagePayloadsV1::input(const QString& text) {
    auto received = object(text);
    if (!received) {
        return std::unexpected(received.error());
    }
    auto input = domain::MortgageRecordInput::fromJson(*received);
    if (!input) {
        return mortgagePayloadRefused();
    }
    const auto& f = input->fields();
    CanonicalMap normal = input->toJson();
    normal.insert(QStringLiteral("building_group_id"),
                  mortgagePayloadTextOrNull(f.buildingGroupId));
    normal.insert(QStringLiteral("allocation_view_of"),
                  mortgagePayloadTextOrNull(f.allocationViewOf));
    normal.insert(QStringLiteral("due_date"), mortgagePayloadTextOrNull(f.dueDate));
    normal.insert(QStringLiteral("cost_month"), mortgagePayloadTextOrNull(f.costMonth));
    normal.insert(QStringLiteral("include_principal_in_estimates"), f.includePrincipalInEstimates);
    normal.insert(QStringLiteral("reimbursement_options"), f.reimbursementOptions.toJson());
    CanonicalList details;
    for (const domain::MortgagePaymentDetail& detail : f.paymentDetails) {
        details.append(detail.toJson());
    }
    normal.insert(QStringLiteral("payment_details"), details);
    normal.insert(
        QStringLiteral("monthly_rental_share"),
        f.monthlyRentalShare ? CanonicalValue(f.monthlyRentalShare->toJson()) : CanonicalValue());
    CanonicalList categories;
    for (const MortgageCategoryAmount& amount : mortgagePayloadSorted(f.categories)) {
        categories.append(categoryJson(amount));
    }
    normal.insert(QStringLiteral("categories"), categories);
    const auto group = [](const char* list, CanonicalValue empty) {
        return CanonicalMap{{"version", 1}, {QString::fromLatin1(list), std::move(empty)}};
    };
    const std::pair<const char*, CanonicalMap> defaults[] = {
        {"building_components", group("components", CanonicalMap{})},
        {"supporting_documents", group("documents", CanonicalList{})},
        {"annual_rental_share", group("costs", CanonicalMap{})},
        {"annual_reimbursement", group("costs", CanonicalMap{})},
    };
    for (const auto& [key, value] : defaults) {
        if (!normal.contains(QString::fromLatin1(key))) {
            normal.insert(QString::fromLatin1(key), value);
        }
    }
    for (const char* key : {"building_components", "supporting_documents", "annual_rental_share",
                            "annual_reimbursement", "reimbursement_options", "annual_entry",
                            "include_principal_in_estimates", "payment_details", "rental_use"}) {
        const CanonicalValue* value = received->find(QString::fromLatin1(key));
        if (value != nullptr && value->isNull()) {
            normal.insert(QString::fromLatin1(key), CanonicalValue());
        }
    }
    CORVEL_PROTOCOL_TRY(closed(*received, normal));
    return std::move(*input);
}

ProtocolCheck MortgagePayloadsV1::rootShape(const domain::MortgageRecord& record) {
    const auto& f = record.input.fields();
    const bool sourceSet = f.sourceAttachmentId.has_value();
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(
        f.propertyId.has_value() != f.buildingGroupId.has_value() &&
            f.sourceRevisionId.has_value() == sourceSet &&
            f.sourceFingerprint.has_value() == sourceSet &&
            (!f.sourceFingerprint || mortgagePayloadFingerprint(*f.sourceFingerprint)),
        "invalid_mortgage_scope"));
    if (f.kind == MortgageRecordKind::monthlyStatement) {
        const bool interestCategory =
            std::any_of(f.categories.cbegin(), f.categories.cend(), [](const auto& amount) {
                return amount.category() == domain::MortgageCostCategory::interest;
            });
        return sync::requireProtocol(f.obligationId && f.interestMinor && f.escrowMinor &&
                                         !f.reportingYear && !f.coverageStart && !f.coverageEnd &&
                                         !interestCategory,
                                     "invalid_monthly_mortgage");
    }
    return sync::requireProtocol(!f.principalMinor && !f.interestMinor && !f.escrowMinor &&
                                     f.reportingYear && *f.reportingYear >= 1 &&
                                     *f.reportingYear <= 9999 && f.coverageStart && f.coverageEnd &&
                                     !f.coverageStart->isAfter(*f.coverageEnd) &&
                                     mortgagePayloadYear(*f.coverageStart) <= *f.reportingYear &&
                                     mortgagePayloadYear(*f.coverageEnd) >= *f.reportingYear,
                                 "invalid_annual_mortgage");
}

ProtocolCheck MortgagePayloadsV1::inputShape(const domain::MortgageRecord& record,
                                             const MortgageInputCheck& check) {
    CORVEL_PROTOCOL_TRY(rootShape(record));
    const domain::MortgageRecordInput& input = record.input;
    const auto& f = input.fields();
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(
        mortgagePayloadCurrency(f.currencyCode) &&
            mortgagePayloadNonBlank(f.providerLabel, mortgagePayloadLabelUnits) &&
            f.notes.size() <= mortgagePayloadNotesUnits,
        ""));
    CORVEL_PROTOCOL_TRY(sync::requireProtocol(
        !f.allocationViewOf && f.categories.size() <= mortgagePayloadMaxCategories &&
            mortgagePayloadDistinctKeys(f.categories) &&
            domain::mortgageReimbursementOptionsValid(input) &&
            domain::mortgageDueDateValid(input) && domain::mortgagePaymentDetailsValid(input),
        "invalid_mortgage_input"));
    for (const auto& amount : {f.principalMinor, f.interestMinor, f.escrowMinor}) {
        CORVEL_PROTOCOL_TRY(sync::requireProtocol(!amount || *amount >= 0, ""));
    }
    const bool annual = f.kind == MortgageRecordKind::annualDocument;
    if (annual) {
        CORVEL_PROTOCOL_TRY(sync::requireProtocol(
            !f.includePrincipalInEstimates && f.paymentDetails.isEmpty() && !f.categories.isEmpty(),
            "invalid_annual_mortgage"));
    } else if (f.amountEvidence == MortgageAmountEvidence::appliedPayment) {
        CORVEL_PROTOCOL_TRY(sync::requireProtocol(f.paymentDate || !f.paymentDetails.isEmpty(),
                                                  "mortgage_payment_evidence_missing"));
    }
    for (const MortgageCategoryAmount& amount : f.categories) {
        CORVEL_PROTOCOL_TRY(categoryShape(amount));
        const bool inCoverage = !annual || (!amount.coverageStart().isBefore(*f.coverageStart) &&
                                            !amount.coverageEnd().isAfter(*f.coverageEnd));
        const bool paid = annual || amount.evidence() != MortgageAmountEvidence::appliedPayment ||
                          amount.paymentDate().has_value();
        const bool complete =
            !amount.escrowCoverageCompleteReviewed() ||
            (annual && !amount.escrowLoanIds().isEmpty() && amount.amountMinor().has_value());
        CORVEL_PROTOCOL_TRY(sync::requireProtocol(inCoverage && paid && complete,
                                                  "invalid_mortgage_category_scope"));
    }
    return check(input, record.portfolioId, record.id, record.revision);
}

ProtocolCheck MortgagePayloadsV1::obligationShape(const domain::MortgageObligationRecord& record) {
    const bool coverage = record.coverageStart.has_value();
    return sync::requireProtocol(
        record.propertyId.has_value() != record.buildingGroupId.has_value() &&
            record.coverageEnd.has_value() == coverage && (coverage || !record.coverageReviewed) &&
            (!coverage || !record.coverageStart->isAfter(*record.coverageEnd)),
        "invalid_mortgage_obligation");
}

QString MortgagePayloadsV1::sortedCategoriesText(const QList<MortgageCategoryAmount>& categories) {
    CanonicalList list;
    for (const MortgageCategoryAmount& amount : mortgagePayloadSorted(categories)) {
        list.append(amount.toJson());
    }
    return QString::fromUtf8(base::writeCompactJson(list));
}

}  // namespace corvel::data
