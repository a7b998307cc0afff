#include "corvel_domain/tax_organization/tax_organization_records.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kReadiness[]{
    {TaxReadinessState::notStarted, "notStarted"},
    {TaxReadinessState::inProgress, "inProgress"},
    {TaxReadinessState::readyForReview, "readyForReview"},
    {TaxReadinessState::reviewed, "reviewed"},
};
constexpr base::EnumTextEntry kChecklist[]{
    {TaxChecklistState::expected, "expected"},
    {TaxChecklistState::received, "received"},
    {TaxChecklistState::missing, "missing"},
    {TaxChecklistState::notApplicable, "notApplicable"},
};
constexpr base::EnumTextEntry kReview[]{
    {TaxAllocationReviewState::pending, "pending"},
    {TaxAllocationReviewState::reviewed, "reviewed"},
    {TaxAllocationReviewState::needsCorrection, "needsCorrection"},
};
constexpr base::EnumTextEntry kTaxScopeKinds[]{
    {TaxOrganizationScopeKind::portfolio, "portfolio"},
    {TaxOrganizationScopeKind::propertyGroup, "property_group"},
    {TaxOrganizationScopeKind::property, "property"},
};

}  // namespace

base::EnumTextTable enumTextTable(TaxReadinessState) {
    return {"TaxReadinessState", kReadiness};
}

base::EnumTextTable enumTextTable(TaxChecklistState) {
    return {"TaxChecklistState", kChecklist};
}

base::EnumTextTable enumTextTable(TaxAllocationReviewState) {
    return {"TaxAllocationReviewState", kReview};
}

base::EnumTextTable enumTextTable(TaxOrganizationScopeKind) {
    return {"TaxOrganizationScopeKind", kTaxScopeKinds};
}

QString taxReadinessStateName(TaxReadinessState state) {
    return base::enumText(state);
}
std::optional<TaxReadinessState> taxReadinessStateFromName(QStringView name) {
    return base::parseEnumText<TaxReadinessState>(name);
}
QString taxChecklistStateName(TaxChecklistState state) {
    return base::enumText(state);
}
std::optional<TaxChecklistState> taxChecklistStateFromName(QStringView name) {
    return base::parseEnumText<TaxChecklistState>(name);
}
QString taxAllocationReviewStateName(TaxAllocationReviewState state) {
    return base::enumText(state);
}
std::optional<TaxAllocationReviewState> taxAllocationReviewStateFromName(QStringView name) {
    return base::parseEnumText<TaxAllocationReviewState>(name);
}

QString taxOrganizationScopeKindWireName(TaxOrganizationScopeKind kind) {
    return base::enumText(kind);
}
namespace tax_organization_scope_kind {
std::optional<TaxOrganizationScopeKind> fromWireName(QStringView text) {
    return base::parseEnumText<TaxOrganizationScopeKind>(text);
}
}  // namespace tax_organization_scope_kind

TaxOrganizationScope TaxOrganizationScope::portfolio() {
    return TaxOrganizationScope(TaxOrganizationScopeKind::portfolio, std::nullopt);
}
TaxOrganizationScope TaxOrganizationScope::propertyGroup(DomainId groupId) {
    return TaxOrganizationScope(TaxOrganizationScopeKind::propertyGroup, std::move(groupId));
}
TaxOrganizationScope TaxOrganizationScope::property(DomainId propertyId) {
    return TaxOrganizationScope(TaxOrganizationScopeKind::property, std::move(propertyId));
}

std::expected<TaxOrganizationScope, DomainError> TaxOrganizationScope::create(
    TaxOrganizationScopeKind kind, std::optional<DomainId> targetId) {
    const bool needsTarget = kind != TaxOrganizationScopeKind::portfolio;
    if (needsTarget != targetId.has_value()) {
        return std::unexpected(DomainError::argument(
            QStringLiteral("targetId"),
            needsTarget ? QStringLiteral("The scope needs its target.")
                        : QStringLiteral("The portfolio scope has no target.")));
    }
    return TaxOrganizationScope(kind, std::move(targetId));
}

QString TaxOrganizationScope::stableKey() const {
    return taxOrganizationScopeKindWireName(kind_) + QLatin1Char(':') +
           (targetId_ ? targetId_->text() : QStringLiteral("all"));
}

std::expected<TaxExpectedPeriod, DomainError> TaxExpectedPeriod::create(
    std::optional<LocalDate> expectedStart, std::optional<LocalDate> expectedEndExclusive,
    std::optional<LocalDate> dueDate) {
    if (expectedStart && expectedEndExclusive && !expectedEndExclusive->isAfter(*expectedStart)) {
        return std::unexpected(
            DomainError::argument(QStringLiteral("expectedEndExclusive"),
                                  QStringLiteral("Must be later than the expected start."),
                                  expectedEndExclusive->text()));
    }
    return TaxExpectedPeriod(std::move(expectedStart), std::move(expectedEndExclusive),
                             std::move(dueDate));
}

}  // namespace corvel::domain
