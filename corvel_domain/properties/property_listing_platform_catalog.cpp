#include "corvel_domain/properties/property_listing_platform_catalog.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include <unicode/ustring.h>

#include <QRegularExpression>
#include <QSet>

namespace corvel::domain {

namespace {

template <typename T>
PropertyListingPlatformValueResult<T> rejected(const char* code) {
    return PropertyListingPlatformValueRejected<T>(
        PropertyListingPlatformValueFailure(QString::fromLatin1(code)));
}

const QString customPrefix = QStringLiteral("custom:");

// Root-locale full lower-casing, so that for example "ß" and "SS" keep their own forms.
QString lowerCased(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* source = reinterpret_cast<const UChar*>(text.constData());
    const int32_t needed =
        u_strToLower(nullptr, 0, source, static_cast<int32_t>(text.size()), "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return text.toLower();
    }
    QString out(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    u_strToLower(reinterpret_cast<UChar*>(out.data()), needed, source,
                 static_cast<int32_t>(text.size()), "", &status);
    return U_FAILURE(status) ? text.toLower() : out;
}

}  // namespace

const QList<PropertyListingPlatformDefinition>& PropertyListingPlatformCatalog::builtIns() {
    static const QList<PropertyListingPlatformDefinition> catalog{
        {QStringLiteral("airbnb"), QStringLiteral("Airbnb"), PropertyListingPlatformKind::builtIn},
        {QStringLiteral("vrbo"), QStringLiteral("Vrbo"), PropertyListingPlatformKind::builtIn},
        {QStringLiteral("booking_com"), QStringLiteral("Booking.com"),
         PropertyListingPlatformKind::builtIn},
        {QStringLiteral("direct_booking"), QStringLiteral("Direct booking"),
         PropertyListingPlatformKind::builtIn},
    };
    return catalog;
}

std::optional<PropertyListingPlatformDefinition> PropertyListingPlatformCatalog::builtInForKey(
    const QString& key) {
    for (const PropertyListingPlatformDefinition& definition : builtIns()) {
        if (definition.key == key) {
            return definition;
        }
    }
    return std::nullopt;
}

bool PropertyListingPlatformCatalog::isCanonicalCustomKey(const QString& key) {
    return key.startsWith(customPrefix) &&
           DomainId::tryParse(QStringView(key).mid(customPrefix.size())).has_value();
}

PropertyListingPlatformValueResult<PropertyListingPlatformDefinition>
PropertyListingPlatformCatalog::validate(const PropertyListingPlatformDefinition& definition) {
    using Definition = PropertyListingPlatformDefinition;
    const std::optional<Definition> builtIn = builtInForKey(definition.key);
    if (definition.kind == PropertyListingPlatformKind::custom) {
        if (builtIn) {
            return rejected<Definition>("property_listing_platform_kind_mismatch");
        }
        if (!isCanonicalCustomKey(definition.key)) {
            return rejected<Definition>("property_listing_platform_key_invalid");
        }
        const std::optional<QString> label =
            PropertyListingPlatformLabelPolicy::normalize(definition.label);
        if (!label) {
            return rejected<Definition>("property_listing_platform_label_invalid");
        }
        return PropertyListingPlatformValueSuccess<Definition>(
            Definition{definition.key, *label, PropertyListingPlatformKind::custom});
    }
    if (!builtIn) {
        return rejected<Definition>(isCanonicalCustomKey(definition.key)
                                        ? "property_listing_platform_kind_mismatch"
                                        : "property_listing_platform_key_invalid");
    }
    if (!PropertyListingPlatformLabelPolicy::normalize(definition.label)) {
        return rejected<Definition>("property_listing_platform_label_invalid");
    }
    return PropertyListingPlatformValueSuccess<Definition>(*builtIn);
}

PropertyListingPlatformValueResult<QList<PropertyListingPlatformDefinition>>
PropertyListingPlatformCatalog::validateDistinct(
    const QList<PropertyListingPlatformDefinition>& definitions) {
    using List = QList<PropertyListingPlatformDefinition>;
    List validated;
    QSet<QString> keys;
    QSet<QString> labels;
    for (const PropertyListingPlatformDefinition& definition : definitions) {
        const auto result = validate(definition);
        if (result.isRejected()) {
            return PropertyListingPlatformValueRejected<List>(result.failure());
        }
        const PropertyListingPlatformDefinition& value = result.value();
        if (keys.contains(value.key)) {
            return rejected<List>("property_listing_platform_key_duplicate");
        }
        const QString comparison = labelComparisonKey(value.label);
        if (labels.contains(comparison)) {
            return rejected<List>("property_listing_platform_label_duplicate");
        }
        keys.insert(value.key);
        labels.insert(comparison);
        validated.append(value);
    }
    return PropertyListingPlatformValueSuccess<List>(validated);
}

QString PropertyListingPlatformCatalog::labelComparisonKey(const QString& label) {
    static const QRegularExpression spaceRuns(QStringLiteral("[ \\t]+"));
    QString collapsed = label.trimmed();
    collapsed.replace(spaceRuns, QStringLiteral(" "));
    return lowerCased(collapsed);
}

}  // namespace corvel::domain
