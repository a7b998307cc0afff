#include "corvel_domain/mortgage/mortgage_record_input.h"

#include <algorithm>
#include <chrono>

namespace corvel::domain {

using namespace record_json;

namespace {

base::JsonValue amountOrNull(const std::optional<std::int64_t>& amount) {
    return amount ? base::JsonValue(decimalText(*amount)) : base::JsonValue();
}

std::pair<LocalDate, LocalDate> calendarMonthOf(const LocalDate& date) {
    const QString& text = date.text();
    const std::chrono::year_month_day_last last(
        std::chrono::year(text.left(4).toInt()),
        std::chrono::month_day_last(std::chrono::month(text.mid(5, 2).toUInt())));
    const QString prefix = text.left(8);
    return {*LocalDate::parse(prefix + QStringLiteral("01")),
            *LocalDate::parse(prefix + QString::number(static_cast<unsigned>(last.day())))};
}

// A versioned group {"version": v, member: map} of exactly two members, or nullptr.
const base::JsonObject* versionedMap(const base::JsonObject& group, const char* member) {
    if (group.size() != 2 || group.value(QStringLiteral("version")) != base::JsonValue(1)) {
        return nullptr;
    }
    const base::JsonValue* value = group.find(QString::fromLatin1(member));
    return value == nullptr ? nullptr : value->toObject();
}

// The member when present and not null; a present non-map is a group of the wrong shape.
std::optional<const base::JsonObject*> groupOf(const base::JsonObject& json, const char* key) {
    const base::JsonValue* value = json.find(QString::fromLatin1(key));
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    return value->toObject();
}

Read<MortgageAnnualEntryOrigin> readAnnualEntry(const base::JsonObject& json) {
    const auto group = groupOf(json, "annual_entry");
    if (!group) {
        return MortgageAnnualEntryOrigin::document;
    }
    const base::JsonObject* entry = *group;
    if (entry == nullptr || entry->size() != 2) {
        return std::unexpected(formatError("Invalid annual entry origin"));
    }
    const base::JsonValue version = entry->value(QStringLiteral("version"));
    const base::JsonValue originValue = entry->value(QStringLiteral("origin"));
    const QString* origin = originValue.toString();
    if (origin != nullptr) {
        if (version == base::JsonValue(1) && *origin == QLatin1String("manualPremium")) {
            return MortgageAnnualEntryOrigin::manualPremium;
        }
        if (version == base::JsonValue(2) && *origin == QLatin1String("manualCosts")) {
            return MortgageAnnualEntryOrigin::manualCosts;
        }
        if (version == base::JsonValue(2) && *origin == QLatin1String("documentWithoutIssueDate")) {
            return MortgageAnnualEntryOrigin::documentWithoutIssueDate;
        }
    }
    return std::unexpected(formatError("Invalid annual entry origin"));
}

template <typename T>
Read<QList<T>> readObjectList(const base::JsonObject& json, const char* key, bool required,
                              Read<T> (*read)(const base::JsonObject&)) {
    const base::JsonValue* value = json.find(QString::fromLatin1(key));
    if (value == nullptr || value->isNull()) {
        if (required) {
            return std::unexpected(typeError());
        }
        return QList<T>();
    }
    if (value->toArray() == nullptr) {
        return std::unexpected(typeError());
    }
    QList<T> out;
    for (const base::JsonValue& entry : *value->toArray()) {
        if (entry.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(item, read(*entry.toObject()));
        out.append(std::move(item));
    }
    return out;
}

}  // namespace

Read<MortgageTarget> MortgageRecordInput::target() const {
    return MortgageTarget::fromIds(f_.buildingGroupId, f_.propertyId);
}

Read<QList<MortgageSourceDocument>> MortgageRecordInput::documents() const {
    QList<MortgageSourceDocument> out;
    if (f_.sourceAttachmentId && f_.sourceRevisionId && f_.sourceFingerprint &&
        std::none_of(f_.supportingDocuments.begin(), f_.supportingDocuments.end(),
                     [&](const MortgageSourceDocument& document) {
                         return document.attachmentId() == *f_.sourceAttachmentId;
                     })) {
        QList<MortgageCostCategory> categories;
        for (const MortgageCategoryAmount& amount : f_.categories) {
            categories.append(amount.category());
        }
        CORVEL_READ(source,
                    MortgageSourceDocument::create(*f_.sourceAttachmentId, *f_.sourceRevisionId,
                                                   *f_.sourceFingerprint, categories));
        out.append(std::move(source));
    }
    out.append(f_.supportingDocuments);
    return out;
}

std::optional<std::pair<LocalDate, LocalDate>> MortgageRecordInput::monthlyCostPeriod() const {
    if (f_.costMonth) {
        return std::pair(*f_.costMonth, calendarMonthOf(*f_.costMonth).second);
    }
    return dueMonthPeriod();
}

std::optional<std::pair<LocalDate, LocalDate>> MortgageRecordInput::dueMonthPeriod() const {
    if (f_.kind == MortgageRecordKind::monthlyStatement &&
        f_.amountEvidence == MortgageAmountEvidence::amountDue && f_.dueDate) {
        return calendarMonthOf(*f_.dueDate);
    }
    return std::nullopt;
}

QSet<DomainId> MortgageRecordInput::allocatedPropertyIds() const {
    QSet<DomainId> ids;
    if (f_.propertyId) {
        ids.insert(*f_.propertyId);
    }
    for (const MortgageBuildingComponent& component : f_.buildingComponents) {
        for (auto it = component.rentalChoices.cbegin(); it != component.rentalChoices.cend();
             ++it) {
            ids.insert(it.key());
        }
    }
    return ids;
}

QList<MortgagePaymentGroup> MortgageRecordInput::paymentGroups() const {
    QMap<LocalDate, MortgagePaymentGroup> groups;
    for (const MortgagePaymentDetail& detail : f_.paymentDetails) {
        auto it = groups.find(detail.paymentDate);
        if (it == groups.end()) {
            groups.insert(detail.paymentDate,
                          MortgagePaymentGroup{detail.paymentDate, detail.escrowMinor, detail.id,
                                               detail.interestMinor, detail.principalMinor});
        } else {
            it->escrowMinor += detail.escrowMinor;
            it->interestMinor += detail.interestMinor;
            it->principalMinor += detail.principalMinor;
        }
    }
    return groups.values();
}

Read<DomainId> MortgageRecordInput::singlePropertyId() const {
    if (!f_.propertyId) {
        return std::unexpected(formatError("mortgage_property_projection_required"));
    }
    return *f_.propertyId;
}

std::optional<LocalDate> MortgageRecordInput::documentIssueDate() const {
    if (f_.annualEntryOrigin == MortgageAnnualEntryOrigin::document) {
        return f_.statementDate;
    }
    return std::nullopt;
}

bool MortgageRecordInput::isManualEntry() const {
    return f_.annualEntryOrigin == MortgageAnnualEntryOrigin::manualPremium ||
           f_.annualEntryOrigin == MortgageAnnualEntryOrigin::manualCosts;
}

MortgageRecordInput MortgageRecordInput::withReimbursementOptions(
    MortgageReimbursementOptions options) const {
    MortgageRecordInputFields fields = f_;
    fields.reimbursementOptions = options;
    return MortgageRecordInput(std::move(fields));
}

MortgageRecordInput MortgageRecordInput::withMonthlyRentalShare(
    std::optional<MortgageMonthlyRentalShare> share) const {
    MortgageRecordInputFields fields = f_;
    fields.monthlyRentalShare = std::move(share);
    return MortgageRecordInput(std::move(fields));
}

Read<MortgageRecordInput> MortgageRecordInput::withAnnualReimbursement(
    const QMap<QString, bool>& flags) const {
    MortgageRecordInputFields fields = f_;
    fields.annualReimbursement = flags;
    return fromJson(MortgageRecordInput(std::move(fields)).toJson());
}

Read<MortgageRecordInput> MortgageRecordInput::withAnnualRentalShares(
    const QMap<QString, MortgageAnnualRentalShare>& shares) const {
    MortgageRecordInputFields fields = f_;
    fields.annualRentalShares = shares;
    return fromJson(MortgageRecordInput(std::move(fields)).toJson());
}

base::JsonObject MortgageRecordInput::toJson() const {
    base::JsonObject json;
    json.insert(QStringLiteral("kind"), base::enumText(f_.kind));
    json.insert(QStringLiteral("property_id"), orNull(f_.propertyId));
    if (f_.buildingGroupId) {
        json.insert(QStringLiteral("building_group_id"), f_.buildingGroupId->text());
    }
    if (f_.allocationViewOf) {
        json.insert(QStringLiteral("allocation_view_of"), f_.allocationViewOf->text());
    }
    if (!f_.buildingComponents.isEmpty()) {
        base::JsonObject components;
        for (auto it = f_.buildingComponents.cbegin(); it != f_.buildingComponents.cend(); ++it) {
            components.insert(it.key(), it.value().toJson());
        }
        json.insert(QStringLiteral("building_components"),
                    base::JsonObject{{QStringLiteral("version"), 1},
                                     {QStringLiteral("components"), components}});
    }
    json.insert(QStringLiteral("currency_code"), f_.currencyCode);
    json.insert(QStringLiteral("statement_date"), f_.statementDate.text());
    if (f_.annualEntryOrigin != MortgageAnnualEntryOrigin::document) {
        const int version =
            f_.annualEntryOrigin == MortgageAnnualEntryOrigin::manualPremium ? 1 : 2;
        json.insert(
            QStringLiteral("annual_entry"),
            base::JsonObject{{QStringLiteral("version"), version},
                             {QStringLiteral("origin"), base::enumText(f_.annualEntryOrigin)}});
    }
    json.insert(QStringLiteral("payment_date"), orNull(f_.paymentDate));
    if (f_.dueDate) {
        json.insert(QStringLiteral("due_date"), f_.dueDate->text());
    }
    if (f_.costMonth) {
        json.insert(QStringLiteral("cost_month"), f_.costMonth->text());
    }
    json.insert(QStringLiteral("obligation_id"), orNull(f_.obligationId));
    json.insert(QStringLiteral("provider_id"), orNull(f_.providerId));
    json.insert(QStringLiteral("provider_label"), f_.providerLabel);
    json.insert(QStringLiteral("principal_minor"), amountOrNull(f_.principalMinor));
    json.insert(QStringLiteral("interest_minor"), amountOrNull(f_.interestMinor));
    json.insert(QStringLiteral("escrow_minor"), amountOrNull(f_.escrowMinor));
    if (f_.includePrincipalInEstimates) {
        json.insert(QStringLiteral("include_principal_in_estimates"), true);
    }
    if (f_.reimbursementOptions.needsReimbursement || f_.reimbursementOptions.includePrincipal) {
        json.insert(QStringLiteral("reimbursement_options"), f_.reimbursementOptions.toJson());
    }
    if (!f_.annualReimbursement.isEmpty()) {
        base::JsonObject costs;
        for (auto it = f_.annualReimbursement.cbegin(); it != f_.annualReimbursement.cend(); ++it) {
            costs.insert(it.key(), it.value());
        }
        json.insert(
            QStringLiteral("annual_reimbursement"),
            base::JsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("costs"), costs}});
    }
    if (f_.monthlyRentalShare) {
        json.insert(QStringLiteral("monthly_rental_share"), f_.monthlyRentalShare->toJson());
    }
    if (!f_.annualRentalShares.isEmpty()) {
        base::JsonObject costs;
        for (auto it = f_.annualRentalShares.cbegin(); it != f_.annualRentalShares.cend(); ++it) {
            costs.insert(it.key(), it.value().toJson());
        }
        json.insert(
            QStringLiteral("annual_rental_share"),
            base::JsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("costs"), costs}});
    }
    if (!f_.paymentDetails.isEmpty()) {
        base::JsonArray details;
        for (const MortgagePaymentDetail& detail : f_.paymentDetails) {
            details.append(detail.toJson());
        }
        json.insert(QStringLiteral("payment_details"), details);
    }
    json.insert(QStringLiteral("amount_evidence"), base::enumText(f_.amountEvidence));
    json.insert(QStringLiteral("reporting_year"),
                f_.reportingYear ? base::JsonValue(*f_.reportingYear) : base::JsonValue());
    json.insert(QStringLiteral("coverage_start"), orNull(f_.coverageStart));
    json.insert(QStringLiteral("coverage_end"), orNull(f_.coverageEnd));
    QList<MortgageCategoryAmount> categories = f_.categories;
    std::stable_sort(categories.begin(), categories.end(),
                     [](const MortgageCategoryAmount& a, const MortgageCategoryAmount& b) {
                         return a.key() < b.key();
                     });
    base::JsonArray categoryJson;
    for (const MortgageCategoryAmount& amount : categories) {
        categoryJson.append(amount.toJson());
    }
    json.insert(QStringLiteral("categories"), categoryJson);
    QList<MortgageRentalUseBasis> rentalUse = f_.rentalUse;
    std::stable_sort(rentalUse.begin(), rentalUse.end(),
                     [](const MortgageRentalUseBasis& a, const MortgageRentalUseBasis& b) {
                         return a.componentKey < b.componentKey;
                     });
    base::JsonArray rentalUseJson;
    for (const MortgageRentalUseBasis& basis : rentalUse) {
        rentalUseJson.append(basis.toJson());
    }
    json.insert(QStringLiteral("rental_use"), rentalUseJson);
    json.insert(QStringLiteral("source_attachment_id"), orNull(f_.sourceAttachmentId));
    json.insert(QStringLiteral("source_revision_id"), orNull(f_.sourceRevisionId));
    json.insert(QStringLiteral("source_fingerprint"), orNull(f_.sourceFingerprint));
    if (!f_.supportingDocuments.isEmpty()) {
        base::JsonArray documents;
        for (const MortgageSourceDocument& document : f_.supportingDocuments) {
            documents.append(document.toJson());
        }
        json.insert(QStringLiteral("supporting_documents"),
                    base::JsonObject{{QStringLiteral("version"), 1},
                                     {QStringLiteral("documents"), documents}});
    }
    json.insert(QStringLiteral("notes"), f_.notes);
    return json;
}

QByteArray MortgageRecordInput::toJsonText() const {
    return base::writeCompactJson(toJson());
}

Read<MortgageRecordInput> MortgageRecordInput::fromJson(const base::JsonObject& json) {
    MortgageRecordInputFields f;
    CORVEL_READ(kind, requireEnum<MortgageRecordKind>(json, QStringLiteral("kind")));
    CORVEL_READ(propertyId, optionalId(json, QStringLiteral("property_id")));
    CORVEL_READ(buildingGroupId, optionalId(json, QStringLiteral("building_group_id")));
    CORVEL_READ(allocationViewOf, optionalId(json, QStringLiteral("allocation_view_of")));
    CORVEL_READ(currency, requireText(json, QStringLiteral("currency_code")));
    CORVEL_READ(statementDate, requireDate(json, QStringLiteral("statement_date")));
    CORVEL_READ(origin, readAnnualEntry(json));
    CORVEL_READ(paymentDate, optionalDate(json, QStringLiteral("payment_date")));
    CORVEL_READ(dueDate, optionalDate(json, QStringLiteral("due_date")));
    CORVEL_READ(costMonth, optionalDate(json, QStringLiteral("cost_month")));
    CORVEL_READ(obligationId, optionalId(json, QStringLiteral("obligation_id")));
    CORVEL_READ(providerId, optionalId(json, QStringLiteral("provider_id")));
    CORVEL_READ(providerLabel, requireText(json, QStringLiteral("provider_label")));
    CORVEL_READ(principal, optionalDecimalText(json, QStringLiteral("principal_minor")));
    CORVEL_READ(interest, optionalDecimalText(json, QStringLiteral("interest_minor")));
    CORVEL_READ(escrow, optionalDecimalText(json, QStringLiteral("escrow_minor")));
    CORVEL_READ(includePrincipal,
                optionalBool(json, QStringLiteral("include_principal_in_estimates")));
    CORVEL_READ(evidence,
                requireEnum<MortgageAmountEvidence>(json, QStringLiteral("amount_evidence")));
    CORVEL_READ(reportingYear, optionalInteger(json, QStringLiteral("reporting_year")));
    CORVEL_READ(coverageStart, optionalDate(json, QStringLiteral("coverage_start")));
    CORVEL_READ(coverageEnd, optionalDate(json, QStringLiteral("coverage_end")));
    CORVEL_READ(sourceAttachment, optionalId(json, QStringLiteral("source_attachment_id")));
    CORVEL_READ(sourceRevision, optionalId(json, QStringLiteral("source_revision_id")));
    CORVEL_READ(sourceFingerprint, optionalText(json, QStringLiteral("source_fingerprint")));
    CORVEL_READ(notes, requireText(json, QStringLiteral("notes")));
    CORVEL_READ(categories, readObjectList<MortgageCategoryAmount>(
                                json, "categories", true, &MortgageCategoryAmount::fromJson));
    CORVEL_READ(rentalUse, readObjectList<MortgageRentalUseBasis>(
                               json, "rental_use", false, &MortgageRentalUseBasis::fromJson));
    CORVEL_READ(details, readObjectList<MortgagePaymentDetail>(json, "payment_details", false,
                                                               &MortgagePaymentDetail::fromJson));

    if (const auto group = groupOf(json, "building_components")) {
        const base::JsonObject* components =
            *group == nullptr ? nullptr : versionedMap(**group, "components");
        if (components == nullptr) {
            return std::unexpected(formatError("mortgage_building_components_invalid"));
        }
        for (const auto& [key, value] : components->members()) {
            if (value.toObject() == nullptr) {
                return std::unexpected(formatError("mortgage_building_components_invalid"));
            }
            CORVEL_READ(component, MortgageBuildingComponent::fromJson(*value.toObject()));
            f.buildingComponents.insert(key, std::move(component));
        }
    }
    if (const auto group = groupOf(json, "reimbursement_options")) {
        if (*group == nullptr) {
            return std::unexpected(formatError("Invalid reimbursement options"));
        }
        CORVEL_READ(options, MortgageReimbursementOptions::fromJson(**group));
        f.reimbursementOptions = options;
    }
    if (const auto group = groupOf(json, "annual_reimbursement")) {
        const base::JsonObject* costs =
            *group == nullptr ? nullptr : versionedMap(**group, "costs");
        if (costs == nullptr) {
            return std::unexpected(formatError("Invalid yearly reimbursement intent"));
        }
        for (const auto& [key, value] : costs->members()) {
            if (!value.toBool()) {
                return std::unexpected(formatError("Invalid yearly reimbursement intent"));
            }
            f.annualReimbursement.insert(key, *value.toBool());
        }
    }
    if (const auto group = groupOf(json, "monthly_rental_share")) {
        if (*group == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(share, MortgageMonthlyRentalShare::fromJson(**group));
        f.monthlyRentalShare = std::move(share);
    }
    if (const auto group = groupOf(json, "annual_rental_share")) {
        const base::JsonObject* costs =
            *group == nullptr ? nullptr : versionedMap(**group, "costs");
        if (costs == nullptr) {
            return std::unexpected(formatError("Invalid yearly rental share version"));
        }
        for (const auto& [key, value] : costs->members()) {
            if (value.toObject() == nullptr) {
                return std::unexpected(formatError("Invalid yearly rental share version"));
            }
            CORVEL_READ(share, MortgageAnnualRentalShare::fromJson(*value.toObject()));
            f.annualRentalShares.insert(key, std::move(share));
        }
    }
    if (const auto group = groupOf(json, "supporting_documents")) {
        const base::JsonValue documentsValue =
            *group == nullptr ? base::JsonValue() : (*group)->value(QStringLiteral("documents"));
        const base::JsonArray* documents = documentsValue.toArray();
        if (documents == nullptr ||
            (*group)->value(QStringLiteral("version")) != base::JsonValue(1)) {
            return std::unexpected(formatError("Invalid supporting documents"));
        }
        QSet<DomainId> attachments;
        QSet<QString> fingerprints;
        for (const base::JsonValue& entry : *documents) {
            if (entry.toObject() == nullptr) {
                return std::unexpected(typeError());
            }
            CORVEL_READ(document, MortgageSourceDocument::fromJson(*entry.toObject()));
            attachments.insert(document.attachmentId());
            fingerprints.insert(document.fingerprint());
            f.supportingDocuments.append(std::move(document));
        }
        const qsizetype count = f.supportingDocuments.size();
        if (count > 24 || attachments.size() != count || fingerprints.size() != count) {
            return std::unexpected(formatError("Duplicate or excessive supporting documents"));
        }
    }
    f.kind = kind;
    f.propertyId = std::move(propertyId);
    f.buildingGroupId = std::move(buildingGroupId);
    f.allocationViewOf = std::move(allocationViewOf);
    f.currencyCode = std::move(currency);
    f.statementDate = std::move(statementDate);
    f.annualEntryOrigin = origin;
    f.paymentDate = std::move(paymentDate);
    f.dueDate = std::move(dueDate);
    f.costMonth = std::move(costMonth);
    f.obligationId = std::move(obligationId);
    f.providerId = std::move(providerId);
    f.providerLabel = std::move(providerLabel);
    f.principalMinor = principal;
    f.interestMinor = interest;
    f.escrowMinor = escrow;
    f.includePrincipalInEstimates = includePrincipal.value_or(false);
    f.amountEvidence = evidence;
    f.reportingYear = reportingYear;
    f.coverageStart = std::move(coverageStart);
    f.coverageEnd = std::move(coverageEnd);
    f.categories = std::move(categories);
    f.rentalUse = std::move(rentalUse);
    f.paymentDetails = std::move(details);
    f.sourceAttachmentId = std::move(sourceAttachment);
    f.sourceRevisionId = std::move(sourceRevision);
    f.sourceFingerprint = std::move(sourceFingerprint);
    f.notes = std::move(notes);
    return MortgageRecordInput(std::move(f));
}

}  // namespace corvel::domain
