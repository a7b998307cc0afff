#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/buildings/building_cost_snapshot.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/mortgage/mortgage_enums.h"
#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// What a mortgage record or obligation belongs to: one listing or one shared building.
struct MortgageTarget {
    DomainId id;
    MortgageTargetKind kind;

    // Exactly one id must be given, else "mortgage_target_invalid".
    static record_json::Read<MortgageTarget> fromIds(const std::optional<DomainId>& buildingGroupId,
                                                     const std::optional<DomainId>& propertyId);

    friend bool operator==(const MortgageTarget&, const MortgageTarget&) = default;
};

inline size_t qHash(const MortgageTarget& target, size_t seed = 0) noexcept {
    return qHashMulti(seed, target.id, static_cast<int>(target.kind));
}

// A document a record was read from or is supported by.
class MortgageSourceDocument {
public:
    // Fails with "Invalid supporting document fingerprint" unless 64 lower-case hex digits.
    static record_json::Read<MortgageSourceDocument> create(
        DomainId attachmentId, DomainId revisionId, QString fingerprint,
        QList<MortgageCostCategory> categories = {});

    const DomainId& attachmentId() const { return attachmentId_; }
    const DomainId& revisionId() const { return revisionId_; }
    const QString& fingerprint() const { return fingerprint_; }
    // In order of first appearance, without repeats.
    const QList<MortgageCostCategory>& categories() const { return categories_; }

    bool matches(const DomainId& attachmentId, const DomainId& revisionId,
                 const QString& fingerprint) const {
        return attachmentId_ == attachmentId && revisionId_ == revisionId &&
               fingerprint_ == fingerprint;
    }

    base::JsonObject toJson() const;
    static record_json::Read<MortgageSourceDocument> fromJson(const base::JsonObject& json);

private:
    MortgageSourceDocument(DomainId attachmentId, DomainId revisionId, QString fingerprint,
                           QList<MortgageCostCategory> categories)
        : attachmentId_(std::move(attachmentId)),
          revisionId_(std::move(revisionId)),
          fingerprint_(std::move(fingerprint)),
          categories_(std::move(categories)) {}

    DomainId attachmentId_;
    DomainId revisionId_;
    QString fingerprint_;
    QList<MortgageCostCategory> categories_;
};

// The reimbursement intent of a monthly statement.
struct MortgageReimbursementOptions {
    bool needsReimbursement = false;
    bool includePrincipal = false;

    base::JsonObject toJson() const;
    static record_json::Read<MortgageReimbursementOptions> fromJson(const base::JsonObject& json);

    friend bool operator==(const MortgageReimbursementOptions&,
                           const MortgageReimbursementOptions&) = default;
};

// One applied payment behind a monthly statement.
struct MortgagePaymentDetail {
    DomainId id;
    QString sourceRowKey;
    LocalDate paymentDate;
    std::int64_t principalMinor;
    std::int64_t interestMinor;
    std::int64_t escrowMinor;
    std::optional<std::int64_t> totalPaidMinor;
    bool additionalPrincipal;

    base::JsonObject toJson() const;
    // Exactly the eight members, else "mortgage_payment_detail_shape".
    static record_json::Read<MortgagePaymentDetail> fromJson(const base::JsonObject& json);
};

// How one component of a building mortgage is split across the building's listings.
struct MortgageBuildingComponent {
    BuildingCostSnapshot allocation;
    QMap<DomainId, MortgageMonthlyRentalShare> rentalChoices;

    base::JsonObject toJson() const;
    static record_json::Read<MortgageBuildingComponent> fromJson(const base::JsonObject& json);
};

}  // namespace corvel::domain
