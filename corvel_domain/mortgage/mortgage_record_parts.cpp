#include "corvel_domain/mortgage/mortgage_record_parts.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvel::domain {

using namespace record_json;

Read<MortgageTarget> MortgageTarget::fromIds(const std::optional<DomainId>& buildingGroupId,
                                             const std::optional<DomainId>& propertyId) {
    if (buildingGroupId.has_value() == propertyId.has_value()) {
        return std::unexpected(DomainError::format(QStringLiteral("mortgage_target_invalid")));
    }
    if (propertyId) {
        return MortgageTarget{*propertyId, MortgageTargetKind::property};
    }
    return MortgageTarget{*buildingGroupId, MortgageTargetKind::building};
}

Read<MortgageSourceDocument> MortgageSourceDocument::create(
    DomainId attachmentId, DomainId revisionId, QString fingerprint,
    QList<MortgageCostCategory> categories) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    if (!pattern.match(fingerprint).hasMatch()) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid supporting document fingerprint")));
    }
    QList<MortgageCostCategory> unique;
    for (const MortgageCostCategory category : categories) {
        if (!unique.contains(category)) {
            unique.append(category);
        }
    }
    return MortgageSourceDocument(std::move(attachmentId), std::move(revisionId),
                                  std::move(fingerprint), std::move(unique));
}

base::JsonObject MortgageSourceDocument::toJson() const {
    QStringList names;
    for (const MortgageCostCategory category : categories_) {
        names.append(base::enumText(category));
    }
    std::sort(names.begin(), names.end());
    base::JsonArray categories;
    for (const QString& name : names) {
        categories.append(name);
    }
    return base::JsonObject{
        {QStringLiteral("attachment_id"), attachmentId_.text()},
        {QStringLiteral("revision_id"), revisionId_.text()},
        {QStringLiteral("fingerprint"), fingerprint_},
        {QStringLiteral("categories"), categories},
    };
}

Read<MortgageSourceDocument> MortgageSourceDocument::fromJson(const base::JsonObject& json) {
    CORVEL_READ(attachment, requireId(json, QStringLiteral("attachment_id")));
    CORVEL_READ(revision, requireId(json, QStringLiteral("revision_id")));
    CORVEL_READ(fingerprint, requireText(json, QStringLiteral("fingerprint")));
    CORVEL_READ(names, requireArray(json, QStringLiteral("categories")));
    QList<MortgageCostCategory> categories;
    for (const base::JsonValue& name : *names) {
        const std::optional<MortgageCostCategory> category =
            name.toString() ? base::parseEnumText<MortgageCostCategory>(*name.toString())
                            : std::nullopt;
        if (!category) {
            return std::unexpected(typeError());
        }
        categories.append(*category);
    }
    return create(std::move(attachment), std::move(revision), std::move(fingerprint),
                  std::move(categories));
}

base::JsonObject MortgageReimbursementOptions::toJson() const {
    return base::JsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("needs_reimbursement"), needsReimbursement},
        {QStringLiteral("include_principal"), includePrincipal},
    };
}

Read<MortgageReimbursementOptions> MortgageReimbursementOptions::fromJson(
    const base::JsonObject& json) {
    const std::optional<bool> needs = json.value(QStringLiteral("needs_reimbursement")).toBool();
    const std::optional<bool> principal = json.value(QStringLiteral("include_principal")).toBool();
    if (json.value(QStringLiteral("version")) != base::JsonValue(1) || !needs || !principal) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid reimbursement options")));
    }
    if (*principal && !*needs) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Principal requires reimbursement intent")));
    }
    return MortgageReimbursementOptions{*needs, *principal};
}

base::JsonObject MortgagePaymentDetail::toJson() const {
    return base::JsonObject{
        {QStringLiteral("id"), id.text()},
        {QStringLiteral("source_row_key"), sourceRowKey},
        {QStringLiteral("payment_date"), paymentDate.text()},
        {QStringLiteral("principal_minor"), decimalText(principalMinor)},
        {QStringLiteral("interest_minor"), decimalText(interestMinor)},
        {QStringLiteral("escrow_minor"), decimalText(escrowMinor)},
        {QStringLiteral("total_paid_minor"),
         totalPaidMinor ? base::JsonValue(decimalText(*totalPaidMinor)) : base::JsonValue()},
        {QStringLiteral("additional_principal"), additionalPrincipal},
    };
}

Read<MortgagePaymentDetail> MortgagePaymentDetail::fromJson(const base::JsonObject& json) {
    static const QSet<QString> members{QStringLiteral("id"),
                                       QStringLiteral("source_row_key"),
                                       QStringLiteral("payment_date"),
                                       QStringLiteral("principal_minor"),
                                       QStringLiteral("interest_minor"),
                                       QStringLiteral("escrow_minor"),
                                       QStringLiteral("total_paid_minor"),
                                       QStringLiteral("additional_principal")};
    const QList<QString> keys = json.keys();
    if (QSet<QString>(keys.begin(), keys.end()) != members) {
        return std::unexpected(
            DomainError::format(QStringLiteral("mortgage_payment_detail_shape")));
    }
    CORVEL_READ(id, requireId(json, QStringLiteral("id")));
    CORVEL_READ(rowKey, requireText(json, QStringLiteral("source_row_key")));
    CORVEL_READ(paymentDate, requireDate(json, QStringLiteral("payment_date")));
    CORVEL_READ(principal, requireDecimalText(json, QStringLiteral("principal_minor")));
    CORVEL_READ(interest, requireDecimalText(json, QStringLiteral("interest_minor")));
    CORVEL_READ(escrow, requireDecimalText(json, QStringLiteral("escrow_minor")));
    CORVEL_READ(total, optionalDecimalText(json, QStringLiteral("total_paid_minor")));
    CORVEL_READ(additional, requireBool(json, QStringLiteral("additional_principal")));
    return MortgagePaymentDetail{std::move(id), std::move(rowKey), std::move(paymentDate),
                                 principal,     interest,          escrow,
                                 total,         additional};
}

base::JsonObject MortgageBuildingComponent::toJson() const {
    base::JsonObject choices;
    for (auto it = rentalChoices.cbegin(); it != rentalChoices.cend(); ++it) {
        choices.insert(it.key().text(), it.value().toJson());
    }
    return base::JsonObject{
        {QStringLiteral("allocation"), allocation.toJson()},
        {QStringLiteral("rental_choices"), choices},
    };
}

Read<MortgageBuildingComponent> MortgageBuildingComponent::fromJson(const base::JsonObject& json) {
    CORVEL_READ(allocationJson, requireObject(json, QStringLiteral("allocation")));
    CORVEL_READ(choicesJson, requireObject(json, QStringLiteral("rental_choices")));
    CORVEL_READ(allocation, BuildingCostSnapshot::fromJson(*allocationJson));
    QMap<DomainId, MortgageMonthlyRentalShare> choices;
    for (const auto& [key, value] : choicesJson->members()) {
        CORVEL_READ(listing, DomainId::parse(key));
        if (value.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(share, MortgageMonthlyRentalShare::fromJson(*value.toObject()));
        choices.insert(listing, std::move(share));
    }
    return MortgageBuildingComponent{std::move(allocation), std::move(choices)};
}

}  // namespace corvel::domain
