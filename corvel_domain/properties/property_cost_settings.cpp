#include "corvel_domain/properties/property_cost_settings.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <QSet>

#include <algorithm>

namespace corvel::domain {

using namespace record_json;

namespace {

std::optional<QString> valueOf(const PropertyCostMetadata& metadata, const char* key) {
    for (const auto& [name, value] : metadata) {
        if (name == QLatin1String(key)) {
            return value;
        }
    }
    return std::nullopt;
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isFlagText(const std::optional<QString>& text) {
    return text == QStringLiteral("true") || text == QStringLiteral("false");
}

template <base::TextEnum E>
Read<E> lookUp(const PropertyCostMetadata& metadata, const char* key) {
    const std::optional<QString> text = valueOf(metadata, key);
    const std::optional<E> value = text ? base::parseEnumText<E>(*text) : std::nullopt;
    if (!value) {
        return std::unexpected(typeError());
    }
    return *value;
}

}  // namespace

bool PropertyCostSettings::isValid() const {
    if (!partialProperty_ && method_ != PropertyCostMethod::wholeRental &&
        method_ != PropertyCostMethod::bookedNights) {
        return false;
    }
    if (includeMortgagePrincipal_ && !needsReimbursement_) {
        return false;
    }
    if (method_ != PropertyCostMethod::custom) {
        return !percentage_.has_value();
    }
    return percentage_ && isValidCostPercentage(*percentage_);
}

PropertyCostMetadata PropertyCostSettings::metadata(const LocalDate& effectiveFrom) const {
    PropertyCostMetadata out{
        {QStringLiteral("operation"), QStringLiteral("property_cost_defaults")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("scope_kind"),
         partialProperty_ ? QStringLiteral("partial") : QStringLiteral("entire")},
        {QStringLiteral("method"), base::enumText(method_)},
        {QStringLiteral("cost_effective_from"), effectiveFrom.text()},
    };
    if (percentage_) {
        out.append({QStringLiteral("cost_percentage"), *percentage_});
    }
    out.append({QStringLiteral("cost_reimbursement"), flag(needsReimbursement_)});
    out.append({QStringLiteral("cost_principal"), flag(includeMortgagePrincipal_)});
    return out;
}

Read<std::pair<LocalDate, PropertyCostSettings>> PropertyCostSettings::decode(
    const PropertyCostMetadata& metadata) {
    const std::optional<QString> percentage = valueOf(metadata, "cost_percentage");
    const std::optional<QString> scope = valueOf(metadata, "scope_kind");
    if (valueOf(metadata, "operation") != QStringLiteral("property_cost_defaults") ||
        valueOf(metadata, "schema_version") != QStringLiteral("1") ||
        (scope != QStringLiteral("partial") && scope != QStringLiteral("entire")) ||
        !isFlagText(valueOf(metadata, "cost_reimbursement")) ||
        !isFlagText(valueOf(metadata, "cost_principal")) ||
        metadata.size() != (percentage ? 8 : 7)) {
        return std::unexpected(formatError("Unsupported property cost settings"));
    }
    CORVEL_READ(method, lookUp<PropertyCostMethod>(metadata, "method"));
    const std::optional<QString> from = valueOf(metadata, "cost_effective_from");
    if (!from) {
        return std::unexpected(typeError());
    }
    CORVEL_READ(effectiveFrom, LocalDate::parse(*from));
    const PropertyCostSettings settings(
        method, scope == QStringLiteral("partial"), percentage,
        valueOf(metadata, "cost_reimbursement") == QStringLiteral("true"),
        valueOf(metadata, "cost_principal") == QStringLiteral("true"));
    if (!settings.isValid()) {
        return std::unexpected(formatError("Invalid property cost settings"));
    }
    for (const auto& [key, value] : settings.metadata(effectiveFrom)) {
        if (!valueOf(metadata, key.toLatin1().constData())) {
            return std::unexpected(formatError("Invalid property cost settings"));
        }
    }
    return std::pair(effectiveFrom, settings);
}

bool PropertyCostSettings::sameAs(const PropertyCostSettings& other) const {
    return method_ == other.method_ && partialProperty_ == other.partialProperty_ &&
           percentage_ == other.percentage_ && needsReimbursement_ == other.needsReimbursement_ &&
           includeMortgagePrincipal_ == other.includeMortgagePrincipal_;
}

bool PropertyCostSettings::sameRentalShareAs(const PropertyCostSettings& other) const {
    return method_ == other.method_ && percentage_ == other.percentage_;
}

bool PropertyCostCategoryOverride::validFor(PropertyCostCategory category) const {
    // Checked as for a partial property, where every method is allowed.
    const PropertyCostCategoryOverride& override = *this;
    constexpr bool partialProperty = true;
    if (!override.method && !override.reimbursement) {
        return false;
    }
    if (override.method) {
        if (!PropertyCostSettings(*override.method, partialProperty, override.percentage)
                 .isValid()) {
            return false;
        }
    } else if (override.percentage) {
        return false;
    }
    if (override.reimbursement.has_value() != override.includePrincipal.has_value()) {
        return false;
    }
    if (override.includePrincipal && *override.includePrincipal) {
        return category == PropertyCostCategory::monthlyMortgage && *override.reimbursement;
    }
    return true;
}

PropertyCostMetadata PropertyCostCategoryOverride::metadata(PropertyCostCategory category) const {
    const PropertyCostCategoryOverride& override = *this;
    PropertyCostMetadata out{
        {QStringLiteral("operation"), QStringLiteral("property_cost_category_defaults")},
        {QStringLiteral("schema_version"), QStringLiteral("1")},
        {QStringLiteral("source_kind"), base::enumText(category)},
    };
    if (override.method) {
        out.append({QStringLiteral("method"), base::enumText(*override.method)});
    }
    if (override.percentage) {
        out.append({QStringLiteral("cost_percentage"), *override.percentage});
    }
    if (override.reimbursement) {
        out.append({QStringLiteral("cost_reimbursement"), flag(*override.reimbursement)});
    }
    if (override.includePrincipal) {
        out.append({QStringLiteral("cost_principal"), flag(*override.includePrincipal)});
    }
    return out;
}

Read<std::pair<PropertyCostCategory, PropertyCostCategoryOverride>>
PropertyCostCategoryOverride::decode(const PropertyCostMetadata& metadata) {
    const std::optional<QString> reimbursement = valueOf(metadata, "cost_reimbursement");
    const std::optional<QString> principal = valueOf(metadata, "cost_principal");
    if (valueOf(metadata, "operation") != QStringLiteral("property_cost_category_defaults") ||
        valueOf(metadata, "schema_version") != QStringLiteral("1") ||
        (reimbursement && !isFlagText(reimbursement)) || (principal && !isFlagText(principal))) {
        return std::unexpected(formatError("Invalid category defaults"));
    }
    CORVEL_READ(category, lookUp<PropertyCostCategory>(metadata, "source_kind"));
    PropertyCostCategoryOverride override;
    if (valueOf(metadata, "method")) {
        CORVEL_READ(method, lookUp<PropertyCostMethod>(metadata, "method"));
        override.method = method;
    }
    override.percentage = valueOf(metadata, "cost_percentage");
    if (reimbursement) {
        override.reimbursement = *reimbursement == QStringLiteral("true");
    }
    if (principal) {
        override.includePrincipal = *principal == QStringLiteral("true");
    }
    if (!override.validFor(category)) {
        return std::unexpected(formatError("Invalid category defaults"));
    }
    const PropertyCostMetadata written = override.metadata(category);
    if (written.size() != metadata.size()) {
        return std::unexpected(formatError("Invalid category defaults"));
    }
    for (const auto& [key, value] : written) {
        if (valueOf(metadata, key.toLatin1().constData()) != value) {
            return std::unexpected(formatError("Invalid category defaults"));
        }
    }
    return std::pair(category, override);
}

PropertyCostSettings PropertyCostCategoryOverride::apply(
    const PropertyCostSettings& settings) const {
    const PropertyCostCategoryOverride& override = *this;
    const bool ownMethod = override.method.has_value();
    const bool ownReimbursement = override.reimbursement.has_value();
    return PropertyCostSettings(
        override.method.value_or(settings.method()), settings.partialProperty(),
        ownMethod ? override.percentage : settings.percentage(),
        ownReimbursement ? *override.reimbursement : settings.needsReimbursement(),
        ownReimbursement ? override.includePrincipal.value_or(false)
                         : settings.includeMortgagePrincipal());
}

Read<DatedPropertyCostEvidence> DatedPropertyCostEvidence::create(
    MortgageMonthlyRentalShare share) {
    if (!share.isValid() || share.periods().isEmpty()) {
        return std::unexpected(formatError("Invalid dated property cost evidence"));
    }
    return DatedPropertyCostEvidence(std::move(share));
}

QList<PropertyCostMetadata> DatedPropertyCostEvidence::metadata() const {
    QList<PropertyCostMetadata> rows;
    for (const MortgageRentalSharePeriod& period : share_.periods()) {
        const MortgageMonthlyRentalShare& choice = period.choice();
        PropertyCostMetadata row{
            {QStringLiteral("schema_version"), QStringLiteral("1")},
            {QStringLiteral("cost_effective_from"), period.start().text()},
            {QStringLiteral("cost_effective_to"), period.end().text()},
            {QStringLiteral("method"), base::enumText(choice.method())},
        };
        if (choice.percentage()) {
            row.append({QStringLiteral("cost_percentage"), *choice.percentage()});
        }
        if (choice.areaNumerator()) {
            row.append({QStringLiteral("cost_area_numerator"), *choice.areaNumerator()});
        }
        if (choice.areaDenominator()) {
            row.append({QStringLiteral("cost_area_denominator"), *choice.areaDenominator()});
        }
        rows.append(row);
    }
    return rows;
}

Read<MortgageRentalSharePeriod> DatedPropertyCostEvidence::decodePeriod(
    const PropertyCostMetadata& metadata) {
    static const QSet<QString> allowed{
        QStringLiteral("schema_version"),       QStringLiteral("cost_effective_from"),
        QStringLiteral("cost_effective_to"),    QStringLiteral("method"),
        QStringLiteral("cost_percentage"),      QStringLiteral("cost_area_numerator"),
        QStringLiteral("cost_area_denominator")};
    for (const auto& [key, value] : metadata) {
        if (!allowed.contains(key)) {
            return std::unexpected(formatError("Invalid cost period metadata"));
        }
    }
    if (valueOf(metadata, "schema_version") != QStringLiteral("1")) {
        return std::unexpected(formatError("Invalid cost period metadata"));
    }
    const std::optional<QString> from = valueOf(metadata, "cost_effective_from");
    const std::optional<QString> to = valueOf(metadata, "cost_effective_to");
    if (!from || !to) {
        return std::unexpected(typeError());
    }
    CORVEL_READ(start, LocalDate::parse(*from));
    CORVEL_READ(end, LocalDate::parse(*to));
    base::JsonObject choiceJson{{QStringLiteral("version"), 1}};
    if (const auto method = valueOf(metadata, "method")) {
        choiceJson.insert(QStringLiteral("method"), *method);
    }
    for (const auto& [stored, member] : {std::pair("cost_percentage", "percentage"),
                                         std::pair("cost_area_numerator", "area_numerator"),
                                         std::pair("cost_area_denominator", "area_denominator")}) {
        if (const auto value = valueOf(metadata, stored)) {
            choiceJson.insert(QString::fromLatin1(member), *value);
        }
    }
    CORVEL_READ(choice, MortgageMonthlyRentalShare::fromJson(choiceJson));
    if (end.isBefore(start)) {
        return std::unexpected(formatError("Invalid cost period dates"));
    }
    return MortgageRentalSharePeriod(std::move(start), std::move(end), std::move(choice));
}

Read<DatedPropertyCostEvidence> DatedPropertyCostEvidence::fromMetadata(
    const QList<PropertyCostMetadata>& rows) {
    QList<MortgageRentalSharePeriod> periods;
    for (const PropertyCostMetadata& row : rows) {
        CORVEL_READ(period, decodePeriod(row));
        periods.append(std::move(period));
    }
    std::stable_sort(periods.begin(), periods.end(),
                     [](const MortgageRentalSharePeriod& a, const MortgageRentalSharePeriod& b) {
                         return a.start() < b.start();
                     });
    if (periods.isEmpty()) {
        return std::unexpected(formatError("Missing dated cost periods"));
    }
    const MortgageMonthlyRentalShare& first = periods.first().choice();
    return create(MortgageMonthlyRentalShare(first.method(), first.percentage(), std::nullopt,
                                             std::nullopt, periods));
}

QString DatedPropertyCostEvidence::fingerprint() const {
    return base::Sha256::hexDigest(base::writeCompactJson(share_.toJson()));
}

}  // namespace corvel::domain
