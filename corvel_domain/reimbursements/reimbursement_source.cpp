#include "corvel_domain/reimbursements/reimbursement_source.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/expenses/record_text_rules.h"

#include <QRegularExpression>

#include "corvel_base/numbers/big_integer.h"

#include <limits>

namespace corvel::domain {

namespace {

constexpr base::EnumTextEntry sourceKindNames[]{
    {ReimbursementSourceKind::expense, "expense"},
    {ReimbursementSourceKind::monthlyMortgage, "monthlyMortgage"},
    {ReimbursementSourceKind::annualCost, "annualCost"},
};

constexpr base::EnumTextEntry costTypeNames[]{
    {ReimbursementCostType::expense, "expense"},
    {ReimbursementCostType::utility, "utility"},
    {ReimbursementCostType::mortgageInterest, "mortgageInterest"},
    {ReimbursementCostType::escrow, "escrow"},
    {ReimbursementCostType::principal, "principal"},
    {ReimbursementCostType::propertyTax, "propertyTax"},
    {ReimbursementCostType::homeownersInsurance, "homeownersInsurance"},
    {ReimbursementCostType::mortgageInsurance, "mortgageInsurance"},
    {ReimbursementCostType::otherYearlyCost, "otherYearlyCost"},
};

DomainError sourceError(const char* message) {
    return DomainError::format(QString::fromLatin1(message));
}

}  // namespace

base::EnumTextTable enumTextTable(ReimbursementSourceKind) {
    return {"ReimbursementSourceKind", sourceKindNames};
}

base::EnumTextTable enumTextTable(ReimbursementCostType) {
    return {"ReimbursementCostType", costTypeNames};
}

std::optional<ReimbursementSourceKind> reimbursementSourceKindFromName(QStringView name) {
    return base::parseEnumText<ReimbursementSourceKind>(name);
}
std::optional<ReimbursementCostType> reimbursementCostTypeFromName(QStringView name) {
    return base::parseEnumText<ReimbursementCostType>(name);
}

std::expected<std::int64_t, DomainError> reimbursementSum(const QList<std::int64_t>& amounts) {
    base::BigInteger total = 0;
    for (std::int64_t amount : amounts) {
        total += base::BigInteger(std::to_string(amount));
    }
    if (total < base::BigInteger(std::to_string(std::numeric_limits<std::int64_t>::min())) ||
        total > base::BigInteger(std::to_string(std::numeric_limits<std::int64_t>::max()))) {
        return std::unexpected(sourceError("Reimbursement amount exceeds supported range"));
    }
    return static_cast<std::int64_t>(std::stoll(total.toStdString()));
}

bool isReimbursementFingerprint(QStringView text) {
    return isLowerHex64(text);
}

ReimbursementSourceKey::ReimbursementSourceKey(DomainId portfolioId, DomainId sourceId,
                                               DomainId propertyId, ReimbursementSourceKind kind,
                                               QString component)
    : portfolioId_(std::move(portfolioId)),
      sourceId_(std::move(sourceId)),
      propertyId_(std::move(propertyId)),
      kind_(kind),
      component_(std::move(component)) {}

std::expected<ReimbursementSourceKey, DomainError> ReimbursementSourceKey::create(
    DomainId portfolioId, DomainId sourceId, DomainId propertyId, ReimbursementSourceKind kind,
    QString component) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,63}")));
    if (!pattern.match(component).hasMatch()) {
        return std::unexpected(sourceError("Invalid reimbursement component"));
    }
    return ReimbursementSourceKey(std::move(portfolioId), std::move(sourceId),
                                  std::move(propertyId), kind, std::move(component));
}

std::expected<ReimbursementSourceKey, DomainError> ReimbursementSourceKey::fromJson(
    const base::JsonObject& object) {
    const auto portfolio = jsonText(object, QStringLiteral("portfolio_id"));
    const auto source = jsonText(object, QStringLiteral("source_id"));
    const auto property = jsonText(object, QStringLiteral("property_id"));
    const auto kind = jsonText(object, QStringLiteral("kind"));
    const auto component = jsonText(object, QStringLiteral("component"));
    for (const auto* read : {&portfolio, &source, &property, &kind, &component}) {
        if (!*read) {
            return std::unexpected(read->error());
        }
    }
    const auto portfolioId = DomainId::parse(*portfolio);
    const auto sourceId = DomainId::parse(*source);
    const auto propertyId = DomainId::parse(*property);
    if (!portfolioId || !sourceId || !propertyId) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Invalid canonical UUIDv7 domain ID.")));
    }
    const auto kindValue = reimbursementSourceKindFromName(*kind);
    if (!kindValue) {
        return std::unexpected(jsonTypeError(QStringLiteral("kind")));
    }
    return create(*portfolioId, *sourceId, *propertyId, *kindValue, *component);
}

QString ReimbursementSourceKey::value() const {
    return QStringList{portfolioId_.text(), base::enumText(kind_), sourceId_.text(),
                       propertyId_.text(), component_}
        .join(u'/');
}

base::JsonObject ReimbursementSourceKey::toJson() const {
    return base::JsonObject{{QStringLiteral("portfolio_id"), portfolioId_.text()},
                            {QStringLiteral("source_id"), sourceId_.text()},
                            {QStringLiteral("property_id"), propertyId_.text()},
                            {QStringLiteral("kind"), base::enumText(kind_)},
                            {QStringLiteral("component"), component_}};
}

std::expected<ReimbursementSource, DomainError> ReimbursementSource::create(
    ReimbursementSourceFields fields) {
    if (!isLowerHex64(fields.fingerprint) || !isCurrencyCodeText(fields.currency) ||
        fields.title.trimmed().isEmpty() || fields.propertyLabel.trimmed().isEmpty()) {
        return std::unexpected(sourceError("Invalid reimbursement source"));
    }
    for (const QString& equivalent : fields.equivalentFingerprints) {
        if (!isLowerHex64(equivalent)) {
            return std::unexpected(sourceError("Invalid equivalent reimbursement source"));
        }
    }
    fields.equivalentFingerprints.removeDuplicates();
    if (fields.totalMinor) {
        const auto checked = reimbursementSum({*fields.totalMinor});
        if (!checked) {
            return std::unexpected(checked.error());
        }
    }
    if (fields.paidLimitMinor && (*fields.paidLimitMinor < 0 || !fields.totalMinor ||
                                  *fields.totalMinor < *fields.paidLimitMinor)) {
        return std::unexpected(sourceError("Invalid reimbursement payment limit"));
    }
    if (fields.sharedFundingRequired && (fields.key.kind() != ReimbursementSourceKind::expense ||
                                         !fields.paidLimitMinor || *fields.paidLimitMinor <= 0)) {
        return std::unexpected(sourceError("Invalid shared payment review"));
    }
    if (fields.eligibleMinor &&
        (!fields.totalMinor || *fields.totalMinor < 0 || *fields.eligibleMinor < 0 ||
         *fields.totalMinor < *fields.eligibleMinor)) {
        return std::unexpected(sourceError("Invalid eligible reimbursement amount"));
    }
    return ReimbursementSource(std::move(fields));
}

bool ReimbursementSource::matchesFingerprint(const QString& fingerprint) const {
    return fingerprint == f_.fingerprint || f_.equivalentFingerprints.contains(fingerprint);
}

std::optional<std::int64_t> ReimbursementSource::effectiveLimitMinor() const {
    if (!f_.eligibleMinor) {
        return std::nullopt;
    }
    if (f_.paidLimitMinor && *f_.paidLimitMinor < *f_.eligibleMinor) {
        return f_.paidLimitMinor;
    }
    return f_.eligibleMinor;
}

bool ReimbursementSource::canReviewFunding() const {
    const auto limit = effectiveLimitMinor();
    return f_.included && f_.active && !f_.supportingOnly && !f_.detailsReason &&
           f_.eligibleMinor.has_value() && limit.has_value() && *limit >= 0;
}

bool ReimbursementSource::canSetUp() const {
    return canReviewFunding() && !f_.sharedFundingRequired && *effectiveLimitMinor() > 0;
}

}  // namespace corvel::domain
