#include "corvel_workflows/imports/normalization/import_normalization_planner.h"

#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/time/property_time_zone_context.h"
#include "corvel_engine/time/stay_night_range.h"
#include "corvel_workflows/imports/csv/csv_cell_reading.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace corvel::workflows {
namespace {

using domain::ImportListingMappingState;
using domain::ImportNormalizationIssueCode;
using IssueSeverity = ImportNormalizationIssueSeverity;

const QString& earningsProfileIdForPlanning() {
    static const QString id = QStringLiteral("airbnb_earnings_us_en");
    return id;
}

// The authority of one plan, indexed once for the row lookups.
class PlanningAuthority {
public:
    PlanningAuthority(const ImportNormalizationRequest& request,
                      const ImportNormalizationContextSnapshot& context)
        : m_context(&context), m_knownTimeZoneIds(&request.knownTimeZoneIds) {
        for (const ImportPropertyAuthoritySnapshot& property : context.properties()) {
            m_properties.insert(property.propertyId, &property);
        }
        for (const ImportSourceMappingAuthoritySnapshot& mapping : context.mappings()) {
            if (mapping.active) {
                m_activeMappings[mapping.sourceProfileId + QLatin1Char('|') +
                                 mapping.sourceListingKey]
                    .append(&mapping);
            }
        }
    }

    const QString& fingerprint() const { return m_context->fingerprint(); }

    const ImportPropertyAuthoritySnapshot* property(
        const std::optional<domain::DomainId>& propertyId) const {
        return propertyId ? m_properties.value(*propertyId) : nullptr;
    }

    QList<const ImportSourceMappingAuthoritySnapshot*> activeMappings(
        const QString& profileId, const QString& sourceListingKey) const {
        return m_activeMappings.value(profileId + QLatin1Char('|') + sourceListingKey);
    }

    // Resolved once per zone id: the zone database lookup is not free.
    const engine::PropertyTimeZoneContext* timeZone(const QString& zoneId) {
        auto found = m_timeZones.find(zoneId);
        if (found == m_timeZones.end()) {
            auto resolved = engine::PropertyTimeZoneContext::resolve(*m_knownTimeZoneIds, zoneId);
            found = m_timeZones.insert(
                zoneId, resolved ? std::optional<engine::PropertyTimeZoneContext>(*resolved)
                                 : std::nullopt);
        }
        return found->has_value() ? &**found : nullptr;
    }

private:
    const ImportNormalizationContextSnapshot* m_context;
    const QSet<QString>* m_knownTimeZoneIds;
    QHash<domain::DomainId, const ImportPropertyAuthoritySnapshot*> m_properties;
    QHash<QString, QList<const ImportSourceMappingAuthoritySnapshot*>> m_activeMappings;
    QHash<QString, std::optional<engine::PropertyTimeZoneContext>> m_timeZones;
};

std::optional<QString> plannedDateText(const std::optional<engine::LocalDate>& date) {
    if (!date) {
        return std::nullopt;
    }
    return csv_cell_reading::isoDateText(*date);
}

class RowPlanning {
public:
    RowPlanning(const ImportNormalizedRow& row, PlanningAuthority& authority)
        : m_row(row), m_authority(authority) {}

    ImportProposedRow plan() {
        addUpstreamIssues();
        ImportRowMappingSnapshot mapping = resolveMapping();
        const ImportPropertyAuthoritySnapshot* property = m_foundProperty;
        const std::optional<QString> currency = validateCurrency(property);
        const std::optional<QString> transactionDate = validateTransactionDate();
        QList<ImportProposedFinancialRecord> records = proposeRecords(transactionDate);

        std::optional<ImportProposedStay> stay;
        if (property != nullptr && currency && stayAllowedForRow()) {
            stay = proposeStay(*property, *currency);
        }
        if (m_row.rowClass == ImportRowClass::payout && !stay) {
            addIssue(ImportNormalizationIssueCode::payoutOnlyRateInsufficient,
                     IssueSeverity::warning, ImportResultCode::payoutOnlyRateInsufficient);
        }

        ImportProposedRow proposed;
        proposed.rowIndex = m_row.rowIndex;
        proposed.profileId = m_row.profileId();
        proposed.profileVersion = m_row.profileVersion();
        proposed.rowClass = m_row.rowClass;
        proposed.rowFingerprint = m_row.rowFingerprint.hex();
        if (m_row.bookingReference) {
            proposed.bookingReference = m_row.bookingReference->hex();
        }
        proposed.mapping = std::move(mapping);
        proposed.records = std::move(records);
        proposed.stay = std::move(stay);
        proposed.issues = std::move(m_issues);
        proposed.sourceCheckIn = plannedDateText(m_row.startDate());
        proposed.sourceCheckOut = plannedDateText(m_row.endDate());
        proposed.bookedOn = plannedDateText(m_row.bookingDate());
        proposed.confirmationNumber = m_row.confirmationCode;
        proposed.payoutReference = m_row.payoutReference();
        proposed.sourceEvidence = m_row.attributes;
        return proposed;
    }

private:
    void addIssue(ImportNormalizationIssueCode code, IssueSeverity severity,
                  std::optional<ImportResultCode> resultCode = std::nullopt) {
        m_issues.append(ImportNormalizationIssue{code, severity, resultCode});
    }

    void addUpstreamIssues() {
        for (ImportResultCode code : m_row.resultCodes) {
            addIssue(ImportNormalizationIssueCode::upstreamRowResult,
                     importResultSeverity(code) == domain::ImportSeverity::blocking
                         ? IssueSeverity::blocking
                         : IssueSeverity::warning,
                     code);
        }
    }

    ImportRowMappingSnapshot resolveMapping() {
        ImportRowMappingSnapshot snapshot;
        snapshot.sourceListingKey = m_row.sourceListingKey();
        snapshot.mappingSnapshotFingerprint = m_authority.fingerprint();

        const ImportSourceMappingAuthoritySnapshot* named = nullptr;
        if (m_row.profileId().trimmed().isEmpty() || m_row.sourceListingKey().trimmed().isEmpty()) {
            addIssue(ImportNormalizationIssueCode::invalidSourceIdentity, IssueSeverity::blocking);
            snapshot.state = ImportListingMappingState::invalid;
        } else {
            const auto candidates =
                m_authority.activeMappings(m_row.profileId(), m_row.sourceListingKey());
            if (candidates.size() == 1) {
                named = candidates.front();
                m_foundProperty = m_authority.property(named->propertyId);
            }
            if (candidates.isEmpty()) {
                addIssue(ImportNormalizationIssueCode::invalidMapping, IssueSeverity::blocking,
                         ImportResultCode::unmappedListing);
                snapshot.state = ImportListingMappingState::unmapped;
            } else if (named != nullptr && named->confirmed) {
                if (!named->userConfirmed || m_foundProperty == nullptr) {
                    addIssue(ImportNormalizationIssueCode::invalidMapping, IssueSeverity::blocking);
                    snapshot.state = ImportListingMappingState::invalid;
                } else if (m_foundProperty->archived) {
                    addIssue(ImportNormalizationIssueCode::invalidMapping, IssueSeverity::blocking,
                             ImportResultCode::archivedProperty);
                    snapshot.state = ImportListingMappingState::mappedArchived;
                } else {
                    snapshot.state = ImportListingMappingState::mappedActive;
                }
            } else {
                addIssue(ImportNormalizationIssueCode::invalidMapping, IssueSeverity::blocking,
                         ImportResultCode::ambiguousMapping);
                snapshot.state = ImportListingMappingState::ambiguous;
            }
        }

        if (named != nullptr) {
            snapshot.mappingId = named->mappingId;
            snapshot.mappingVersion = named->version;
            snapshot.propertyId = named->propertyId;
        }
        if (m_foundProperty != nullptr) {
            snapshot.propertyId = m_foundProperty->propertyId;
            snapshot.propertyVersion = m_foundProperty->version;
        }
        if (snapshot.state != ImportListingMappingState::mappedActive) {
            snapshot.resumeHandoff = ImportMappingResumeHandoff{m_row.sourceListingKey()};
        }
        return snapshot;
    }

    std::optional<QString> validateCurrency(const ImportPropertyAuthoritySnapshot* property) {
        if (!m_row.currencyCode() || !engine::CurrencyCode::parse(*m_row.currencyCode())) {
            addIssue(ImportNormalizationIssueCode::invalidCurrency, IssueSeverity::blocking);
            return std::nullopt;
        }
        const QString& currency = *m_row.currencyCode();
        for (const ImportNormalizedComponent& component : m_row.components) {
            if (component.currencyCode() != currency) {
                addIssue(ImportNormalizationIssueCode::mixedCurrency, IssueSeverity::blocking,
                         ImportResultCode::currencyMismatch);
                return std::nullopt;
            }
        }
        if (property == nullptr || property->currencyCode == currency) {
            return currency;
        }
        addIssue(ImportNormalizationIssueCode::currencyMismatch, IssueSeverity::blocking,
                 ImportResultCode::currencyMismatch);
        return std::nullopt;
    }

    std::optional<QString> validateTransactionDate() const {
        return plannedDateText(m_row.transactionDate());
    }

    QList<ImportProposedFinancialRecord> proposeRecords(
        const std::optional<QString>& transactionDate) {
        QList<ImportProposedFinancialRecord> records;
        for (const ImportNormalizedComponent& component : m_row.components) {
            // Every amount of 64 bits is money once its currency parses.
            if (!engine::CurrencyCode::parse(component.currencyCode())) {
                addIssue(ImportNormalizationIssueCode::invalidMoney, IssueSeverity::blocking);
                continue;
            }
            if (m_row.rowClass == ImportRowClass::scheduledReservation ||
                (m_row.rowClass == ImportRowClass::cancellationEarning &&
                 component.minorUnits == 0)) {
                continue;
            }
            records.append(ImportProposedFinancialRecord{
                component.kind, component.minorUnits, component.currencyCode(), transactionDate});
        }
        return records;
    }

    bool stayAllowedForRow() const {
        if (m_row.profileId() != earningsProfileIdForPlanning()) {
            return true;
        }
        return m_row.rowClass == ImportRowClass::reservationEarning ||
               m_row.rowClass == ImportRowClass::cancellationEarning ||
               m_row.rowClass == ImportRowClass::scheduledReservation;
    }

    std::optional<ImportProposedStay> proposeStay(const ImportPropertyAuthoritySnapshot& property,
                                                  const QString& currency) {
        if (!m_row.startDate() && !m_row.endDate()) {
            return std::nullopt;
        }
        if (!m_row.startDate() || !m_row.endDate()) {
            addIssue(ImportNormalizationIssueCode::invalidDate, IssueSeverity::blocking);
            return std::nullopt;
        }
        const engine::PropertyTimeZoneContext* zone = m_authority.timeZone(property.timeZoneId);
        std::optional<engine::StayNightRange> range;
        if (zone != nullptr) {
            if (auto created =
                    engine::StayNightRange::create(*m_row.startDate(), *m_row.endDate(), *zone)) {
                range = std::move(*created);
            }
        }
        if (!range) {
            addIssue(ImportNormalizationIssueCode::invalidDate, IssueSeverity::blocking);
            return std::nullopt;
        }

        base::BigInteger accommodation;
        bool hasAccommodation = false;
        for (const ImportNormalizedComponent& component : m_row.components) {
            if (component.kind == domain::ImportFinancialComponent::accommodationRevenue) {
                accommodation += base::BigInteger(static_cast<long>(component.minorUnits));
                hasAccommodation = true;
            }
        }
        const auto currencyCode = engine::CurrencyCode::parse(currency);
        const auto amount = engine::Money::fromBigIntMinorUnits(
            *currencyCode, accommodation, QStringLiteral("import_accommodation_normalization"));
        if (!amount) {
            addIssue(ImportNormalizationIssueCode::invalidMoney, IssueSeverity::blocking);
            return std::nullopt;
        }

        const domain::ImportNightlyProvenance provenance =
            hasAccommodation ? domain::ImportNightlyProvenance::derivedEligible
                             : domain::ImportNightlyProvenance::incompleteForRateAnalysis;
        ImportProposedStay stay{
            .propertyId = property.propertyId,
            .checkIn = csv_cell_reading::isoDateText(*m_row.startDate()),
            .checkOut = csv_cell_reading::isoDateText(*m_row.endDate()),
            .accommodationAmountMinor = amount->minorUnits(),
            .currency = currency,
            .provenance = provenance,
            .nights = {},
            .nightlySourceVersion = m_row.profileVersion(),
        };
        if (m_row.rowClass != ImportRowClass::cancellationEarning) {
            stay.nights.reserve(range->nightCount());
            for (const engine::LocalDate& night : range->nights()) {
                stay.nights.append(ImportProposedNight{night.toIso8601String(), std::nullopt,
                                                       currency, provenance});
            }
        }
        return stay;
    }

    const ImportNormalizedRow& m_row;
    PlanningAuthority& m_authority;
    const ImportPropertyAuthoritySnapshot* m_foundProperty = nullptr;
    QList<ImportNormalizationIssue> m_issues;
};

}  // namespace

ImportNormalizationPlan ImportNormalizationPlanner::planRows(
    const ImportNormalizationRequest& request, const ImportNormalizationContextSnapshot& context) {
    PlanningAuthority authority(request, context);
    QList<ImportProposedRow> rows;
    rows.reserve(request.rows.size());
    for (const ImportNormalizedRow& row : request.rows) {
        rows.append(RowPlanning(row, authority).plan());
    }
    return ImportNormalizationPlan(request.portfolioId, context.fingerprint(), std::move(rows));
}

QFuture<ImportNormalizationResult> ImportNormalizationPlanner::plan(
    ImportNormalizationRequest request) const {
    ImportNormalizationContextResult context = m_contextPort->load(request.portfolioId);
    if (!context) {
        return QtFuture::makeReadyFuture(
            ImportNormalizationResult(std::unexpected(std::move(context.error()))));
    }
    return QtConcurrent::run([request = std::move(request),
                              snapshot = std::move(*context)]() -> ImportNormalizationResult {
        return planRows(request, snapshot);
    });
}

ImportNormalizationFreshness ImportNormalizationPlanner::freshness(
    const ImportNormalizationPlan& plan) const {
    const ImportNormalizationContextResult context = m_contextPort->load(plan.portfolioId());
    if (!context) {
        return ImportNormalizationFreshness::unavailable;
    }
    return context->fingerprint() == plan.mappingSnapshotFingerprint()
               ? ImportNormalizationFreshness::current
               : ImportNormalizationFreshness::stale;
}

}  // namespace corvel::workflows
