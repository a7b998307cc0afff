#include "corvel_domain/mortgage/mortgage_record_validation.h"

#include <QRegularExpression>
#include <QSet>

#include "corvel_base/numbers/big_integer.h"

#include <limits>

namespace corvel::domain {

namespace {

using Kind = MortgageRecordKind;
using Evidence = MortgageAmountEvidence;

const base::BigInteger int64Maximum(static_cast<long>(std::numeric_limits<std::int64_t>::max()));

bool inInt64Range(std::int64_t value) {
    return value >= 0;
}

bool detailsAreSound(const QList<MortgagePaymentDetail>& details, const LocalDate& statementDate) {
    static const QRegularExpression rowKey(
        QRegularExpression::anchoredPattern(QStringLiteral("p[0-9]{1,3}r[0-9]{1,5}")));
    QSet<DomainId> ids;
    QSet<QString> rowKeys;
    base::BigInteger principal = 0;
    base::BigInteger interest = 0;
    base::BigInteger escrow = 0;
    for (const MortgagePaymentDetail& detail : details) {
        if (ids.contains(detail.id) || rowKeys.contains(detail.sourceRowKey)) {
            return false;
        }
        ids.insert(detail.id);
        rowKeys.insert(detail.sourceRowKey);
        if (!rowKey.match(detail.sourceRowKey).hasMatch() ||
            detail.paymentDate.isAfter(statementDate)) {
            return false;
        }
        if (detail.additionalPrincipal && (detail.interestMinor != 0 || detail.escrowMinor != 0)) {
            return false;
        }
        if (!inInt64Range(detail.principalMinor) || !inInt64Range(detail.interestMinor) ||
            !inInt64Range(detail.escrowMinor)) {
            return false;
        }
        principal += static_cast<long>(detail.principalMinor);
        interest += static_cast<long>(detail.interestMinor);
        escrow += static_cast<long>(detail.escrowMinor);
        if (principal > int64Maximum || interest > int64Maximum || escrow > int64Maximum) {
            return false;
        }
        if (detail.totalPaidMinor) {
            const base::BigInteger parts =
                base::BigInteger(static_cast<long>(detail.principalMinor)) +
                static_cast<long>(detail.interestMinor) + static_cast<long>(detail.escrowMinor);
            if (*detail.totalPaidMinor < 0 ||
                base::BigInteger(static_cast<long>(*detail.totalPaidMinor)) < parts) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool mortgagePaymentDetailsValid(const MortgageRecordInput& input) {
    const MortgageRecordInputFields& f = input.fields();
    if (f.paymentDetails.isEmpty()) {
        return true;
    }
    if (f.paymentDetails.size() > 32 || f.kind != Kind::monthlyStatement ||
        f.amountEvidence != Evidence::appliedPayment) {
        return false;
    }
    if (!detailsAreSound(f.paymentDetails, f.statementDate)) {
        return false;
    }
    QSet<LocalDate> regularDates;
    QSet<LocalDate> allDates;
    std::int64_t principal = 0;
    std::int64_t interest = 0;
    std::int64_t escrow = 0;
    for (const MortgagePaymentDetail& detail : f.paymentDetails) {
        allDates.insert(detail.paymentDate);
        if (!detail.additionalPrincipal) {
            regularDates.insert(detail.paymentDate);
        }
        // The running totals were checked against the 64-bit bound above.
        principal += detail.principalMinor;
        interest += detail.interestMinor;
        escrow += detail.escrowMinor;
    }
    if (regularDates.size() > 1) {
        return false;
    }
    const QSet<LocalDate>& dates = regularDates.isEmpty() ? allDates : regularDates;
    if (dates.size() == 1 && f.paymentDate != *dates.begin()) {
        return false;
    }
    if (dates.size() > 1 && f.paymentDate) {
        return false;
    }
    return f.principalMinor == principal && f.interestMinor == interest && f.escrowMinor == escrow;
}

bool mortgageAnnualEntryValid(const MortgageRecordInput& input) {
    const MortgageRecordInputFields& f = input.fields();
    const bool hasSource = f.sourceAttachmentId && f.sourceRevisionId && f.sourceFingerprint;
    if (f.annualEntryOrigin == MortgageAnnualEntryOrigin::documentWithoutIssueDate &&
        (f.kind != Kind::annualDocument || !hasSource)) {
        return false;
    }
    if (!input.isManualEntry()) {
        return true;
    }
    if (f.kind != Kind::annualDocument || f.sourceAttachmentId || f.sourceRevisionId ||
        f.sourceFingerprint || f.paymentDate || f.principalMinor || f.interestMinor ||
        f.escrowMinor || !f.paymentDetails.isEmpty() || f.categories.isEmpty()) {
        return false;
    }
    for (const MortgageCategoryAmount& amount : f.categories) {
        if (amount.evidence() != Evidence::reportedCost || !amount.amountMinor() ||
            amount.paymentDate() || amount.paymentIdentityId()) {
            return false;
        }
        if (f.annualEntryOrigin == MortgageAnnualEntryOrigin::manualPremium &&
            amount.category() != MortgageCostCategory::propertyInsurance &&
            amount.category() != MortgageCostCategory::mortgageInsurance) {
            return false;
        }
    }
    return true;
}

bool mortgageAnnualRentalSharesValid(const MortgageRecordInput& input) {
    const MortgageRecordInputFields& f = input.fields();
    if (f.annualRentalShares.isEmpty()) {
        return true;
    }
    if (f.kind != Kind::annualDocument || f.categories.size() < f.annualRentalShares.size()) {
        return false;
    }
    for (auto it = f.annualRentalShares.cbegin(); it != f.annualRentalShares.cend(); ++it) {
        const MortgageCategoryAmount* amount = nullptr;
        for (const MortgageCategoryAmount& candidate : f.categories) {
            if (candidate.key() == it.key()) {
                amount = &candidate;
                break;
            }
        }
        if (amount == nullptr || !amount->isCountable() || !it.value().isValid()) {
            return false;
        }
        for (auto area = it.value().areas().cbegin(); area != it.value().areas().cend(); ++area) {
            const auto range = parseDateRange(area.key());
            if (!range || range->first.isBefore(amount->coverageStart()) ||
                range->second.isAfter(amount->coverageEnd())) {
                return false;
            }
        }
    }
    return true;
}

bool mortgageDueDateValid(const MortgageRecordInput& input) {
    const MortgageRecordInputFields& f = input.fields();
    if (!f.supportingDocuments.isEmpty()) {
        if (f.kind != Kind::annualDocument || !f.sourceAttachmentId || !f.sourceRevisionId ||
            !f.sourceFingerprint || f.supportingDocuments.size() > 24) {
            return false;
        }
        QSet<DomainId> attachments;
        QSet<QString> fingerprints;
        for (const MortgageSourceDocument& document : f.supportingDocuments) {
            attachments.insert(document.attachmentId());
            fingerprints.insert(document.fingerprint());
            if (document.attachmentId() == *f.sourceAttachmentId &&
                !document.matches(*f.sourceAttachmentId, *f.sourceRevisionId,
                                  *f.sourceFingerprint)) {
                return false;
            }
        }
        if (attachments.size() != f.supportingDocuments.size() ||
            fingerprints.size() != f.supportingDocuments.size()) {
            return false;
        }
    }
    if (!mortgageAnnualEntryValid(input) || !mortgageAnnualRentalSharesValid(input)) {
        return false;
    }
    if (f.amountEvidence == Evidence::reportedCost) {
        return false;
    }
    for (const MortgageCategoryAmount& amount : f.categories) {
        if (amount.evidence() == Evidence::reportedCost &&
            (f.kind != Kind::annualDocument || amount.paymentDate() ||
             amount.paymentIdentityId())) {
            return false;
        }
    }
    if (f.monthlyRentalShare &&
        (f.kind != Kind::monthlyStatement || !input.monthlyCostPeriod() ||
         f.amountEvidence == Evidence::yearToDate || !f.monthlyRentalShare->isValid())) {
        return false;
    }
    if (f.costMonth &&
        (f.kind != Kind::monthlyStatement || f.amountEvidence == Evidence::yearToDate ||
         !f.costMonth->text().endsWith(QStringLiteral("-01")))) {
        return false;
    }
    return !f.dueDate ||
           (f.kind == Kind::monthlyStatement && f.amountEvidence == Evidence::amountDue &&
            !f.paymentDate && f.paymentDetails.isEmpty());
}

bool mortgageReimbursementOptionsValid(const MortgageRecordInput& input) {
    const MortgageRecordInputFields& f = input.fields();
    const MortgageReimbursementOptions& options = f.reimbursementOptions;
    if (options.includePrincipal && !options.needsReimbursement) {
        return false;
    }
    if (f.kind != Kind::monthlyStatement &&
        (options.includePrincipal || options.needsReimbursement)) {
        return false;
    }
    if (f.annualReimbursement.isEmpty()) {
        return true;
    }
    if (f.kind != Kind::annualDocument) {
        return false;
    }
    for (auto it = f.annualReimbursement.cbegin(); it != f.annualReimbursement.cend(); ++it) {
        bool named = false;
        for (const MortgageCategoryAmount& amount : f.categories) {
            named = named || (amount.isCountable() && amount.key() == it.key());
        }
        if (!named) {
            return false;
        }
    }
    return true;
}

}  // namespace corvel::domain
