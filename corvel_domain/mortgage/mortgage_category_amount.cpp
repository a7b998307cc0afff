#include "corvel_domain/mortgage/mortgage_category_amount.h"

#include "corvel_domain/buildings/building_property_mapping.h"

#include <algorithm>

namespace corvel::domain {

using namespace record_json;

MortgageCategoryAmount::MortgageCategoryAmount(std::optional<std::int64_t> amountMinor,
                                               MortgageCostCategory category, LocalDate coverageEnd,
                                               LocalDate coverageStart,
                                               MortgageAmountEvidence evidence,
                                               DomainId obligationId, QString provenance,
                                               MortgageCategoryAmountOptions options)
    : amountMinor_(amountMinor),
      category_(category),
      coverageEnd_(std::move(coverageEnd)),
      coverageStart_(std::move(coverageStart)),
      evidence_(evidence),
      obligationId_(std::move(obligationId)),
      provenance_(std::move(provenance)),
      options_(std::move(options)) {}

QString MortgageCategoryAmount::key() const {
    QString key = base::enumText(category_) + u':' + obligationId_.text() + u':' +
                  coverageStart_.text() + u':' + coverageEnd_.text();
    if (options_.paymentIdentityId) {
        key += u':' + options_.paymentIdentityId->text();
    }
    return key;
}

base::JsonObject MortgageCategoryAmount::toJson() const {
    base::JsonObject json{
        {QStringLiteral("category"), base::enumText(category_)},
        {QStringLiteral("obligation_id"), obligationId_.text()},
        {QStringLiteral("amount_minor"),
         amountMinor_ ? base::JsonValue(decimalText(*amountMinor_)) : base::JsonValue()},
        {QStringLiteral("coverage_start"), coverageStart_.text()},
        {QStringLiteral("coverage_end"), coverageEnd_.text()},
        {QStringLiteral("evidence"), base::enumText(evidence_)},
        {QStringLiteral("provenance"), provenance_},
        {QStringLiteral("payment_date"), orNull(options_.paymentDate)},
        {QStringLiteral("estimate_basis_record_id"), orNull(options_.estimateBasisRecordId)},
        {QStringLiteral("estimate_basis_version"),
         options_.estimateBasisVersion ? base::JsonValue(*options_.estimateBasisVersion)
                                       : base::JsonValue()},
        {QStringLiteral("estimate_basis_kind"),
         options_.estimateBasisKind ? base::JsonValue(base::enumText(*options_.estimateBasisKind))
                                    : base::JsonValue()},
        {QStringLiteral("payment_identity_id"), orNull(options_.paymentIdentityId)},
        {QStringLiteral("payment_funding"), base::enumText(options_.paymentFunding)},
        {QStringLiteral("no_cost_period_reviewed"), options_.noCostPeriodReviewed},
    };
    if (!options_.escrowLoanIds.isEmpty()) {
        QList<DomainId> sorted = options_.escrowLoanIds;
        std::sort(sorted.begin(), sorted.end());
        json.insert(QStringLiteral("escrow_loan_ids"), idListJson(sorted));
    }
    if (options_.escrowCoverageCompleteReviewed) {
        json.insert(QStringLiteral("escrow_coverage_complete_reviewed"), true);
    }
    return json;
}

Read<MortgageCategoryAmount> MortgageCategoryAmount::fromJson(const base::JsonObject& json) {
    CORVEL_READ(category, requireEnum<MortgageCostCategory>(json, QStringLiteral("category")));
    CORVEL_READ(obligationId, requireId(json, QStringLiteral("obligation_id")));
    CORVEL_READ(coverageStart, requireDate(json, QStringLiteral("coverage_start")));
    CORVEL_READ(coverageEnd, requireDate(json, QStringLiteral("coverage_end")));
    CORVEL_READ(evidence, requireEnum<MortgageAmountEvidence>(json, QStringLiteral("evidence")));
    CORVEL_READ(provenance, requireText(json, QStringLiteral("provenance")));
    CORVEL_READ(noCostReviewed, requireBool(json, QStringLiteral("no_cost_period_reviewed")));
    CORVEL_READ(amount, optionalDecimalText(json, QStringLiteral("amount_minor")));
    CORVEL_READ(paymentDate, optionalDate(json, QStringLiteral("payment_date")));
    CORVEL_READ(basisRecord, optionalId(json, QStringLiteral("estimate_basis_record_id")));
    CORVEL_READ(basisVersion, optionalInteger(json, QStringLiteral("estimate_basis_version")));
    CORVEL_READ(basisKind, optionalEnum<MortgageEstimateBasisKind>(
                               json, QStringLiteral("estimate_basis_kind")));
    CORVEL_READ(paymentIdentity, optionalId(json, QStringLiteral("payment_identity_id")));
    CORVEL_READ(funding,
                optionalEnum<MortgagePaymentFunding>(json, QStringLiteral("payment_funding")));
    CORVEL_READ(complete, optionalBool(json, QStringLiteral("escrow_coverage_complete_reviewed")));
    QList<DomainId> escrowLoans;
    const base::JsonValue* loans = json.find(QStringLiteral("escrow_loan_ids"));
    if (loans != nullptr && !loans->isNull()) {
        CORVEL_READ(ids, readIdList(json, QStringLiteral("escrow_loan_ids")));
        escrowLoans = std::move(ids);
    }
    return MortgageCategoryAmount(
        amount, category, std::move(coverageEnd), std::move(coverageStart), evidence,
        std::move(obligationId), std::move(provenance),
        MortgageCategoryAmountOptions{
            .paymentDate = std::move(paymentDate),
            .estimateBasisRecordId = std::move(basisRecord),
            .estimateBasisVersion = basisVersion,
            .estimateBasisKind = basisKind,
            .paymentIdentityId = std::move(paymentIdentity),
            .paymentFunding = funding.value_or(MortgagePaymentFunding::unknown),
            .noCostPeriodReviewed = noCostReviewed,
            .escrowLoanIds = std::move(escrowLoans),
            .escrowCoverageCompleteReviewed = complete.value_or(false),
        });
}

}  // namespace corvel::domain
