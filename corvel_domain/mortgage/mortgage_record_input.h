#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_annual_rental_share.h"
#include "corvel_domain/mortgage/mortgage_category_amount.h"
#include "corvel_domain/mortgage/mortgage_enums.h"
#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"
#include "corvel_domain/mortgage/mortgage_record_parts.h"
#include "corvel_domain/mortgage/mortgage_rental_use_basis.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// Everything a mortgage record input holds; the input keeps an unchangeable copy.
struct MortgageRecordInputFields {
    MortgageRecordKind kind = MortgageRecordKind::monthlyStatement;
    std::optional<DomainId> propertyId = {};
    std::optional<DomainId> buildingGroupId = {};
    std::optional<DomainId> allocationViewOf = {};
    QString currencyCode = {};
    QMap<QString, MortgageBuildingComponent> buildingComponents = {};
    LocalDate statementDate = *LocalDate::parse(u"0001-01-01");
    MortgageAnnualEntryOrigin annualEntryOrigin = MortgageAnnualEntryOrigin::document;
    std::optional<LocalDate> paymentDate = {};
    std::optional<LocalDate> dueDate = {};
    std::optional<LocalDate> costMonth = {};
    std::optional<DomainId> obligationId = {};
    std::optional<DomainId> providerId = {};
    QString providerLabel = {};
    std::optional<std::int64_t> principalMinor = {};
    std::optional<std::int64_t> interestMinor = {};
    std::optional<std::int64_t> escrowMinor = {};
    bool includePrincipalInEstimates = false;
    MortgageReimbursementOptions reimbursementOptions = {};
    std::optional<MortgageMonthlyRentalShare> monthlyRentalShare = {};
    QMap<QString, MortgageAnnualRentalShare> annualRentalShares = {};
    QMap<QString, bool> annualReimbursement = {};
    MortgageAmountEvidence amountEvidence = MortgageAmountEvidence::appliedPayment;
    std::optional<std::int64_t> reportingYear = {};
    std::optional<LocalDate> coverageStart = {};
    std::optional<LocalDate> coverageEnd = {};
    QList<MortgageCategoryAmount> categories = {};
    QList<MortgageRentalUseBasis> rentalUse = {};
    QList<MortgagePaymentDetail> paymentDetails = {};
    std::optional<DomainId> sourceAttachmentId = {};
    std::optional<DomainId> sourceRevisionId = {};
    std::optional<QString> sourceFingerprint = {};
    QList<MortgageSourceDocument> supportingDocuments = {};
    QString notes = {};
};

// One applied-payment day of a monthly statement: the summed components of its details.
struct MortgagePaymentGroup {
    LocalDate date;
    std::int64_t escrowMinor;
    DomainId identity;
    std::int64_t interestMinor;
    std::int64_t principalMinor;
};

// The complete editable content of one mortgage record: a monthly statement of a loan or a
// yearly-cost document. Its JSON form is stored and exchanged, so it is fixed to the byte.
class MortgageRecordInput {
public:
    explicit MortgageRecordInput(MortgageRecordInputFields fields) : f_(std::move(fields)) {}

    const MortgageRecordInputFields& fields() const { return f_; }
    MortgageRecordKind kind() const { return f_.kind; }

    record_json::Read<MortgageTarget> target() const;
    // The source document (unless a supporting document has its attachment), then the rest.
    record_json::Read<QList<MortgageSourceDocument>> documents() const;
    std::optional<std::pair<LocalDate, LocalDate>> monthlyCostPeriod() const;
    std::optional<std::pair<LocalDate, LocalDate>> dueMonthPeriod() const;
    QSet<DomainId> allocatedPropertyIds() const;
    QList<MortgagePaymentGroup> paymentGroups() const;
    // The listing, or the state error "mortgage_property_projection_required" for a building.
    record_json::Read<DomainId> singlePropertyId() const;
    std::optional<LocalDate> documentIssueDate() const;
    bool isManualEntry() const;

    MortgageRecordInput withReimbursementOptions(MortgageReimbursementOptions options) const;
    MortgageRecordInput withMonthlyRentalShare(
        std::optional<MortgageMonthlyRentalShare> share) const;
    // Both go through the JSON form, so they refuse exactly what the reader refuses.
    record_json::Read<MortgageRecordInput> withAnnualReimbursement(
        const QMap<QString, bool>& flags) const;
    record_json::Read<MortgageRecordInput> withAnnualRentalShares(
        const QMap<QString, MortgageAnnualRentalShare>& shares) const;

    base::JsonObject toJson() const;
    QByteArray toJsonText() const;
    static record_json::Read<MortgageRecordInput> fromJson(const base::JsonObject& json);

private:
    MortgageRecordInputFields f_;
};

}  // namespace corvel::domain
