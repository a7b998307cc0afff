#include "corvel_workflows/income/repository_income_activity_read_port.h"

#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_data/income/sql_income_repository.h"
#include "corvel_domain/contracts/persistence/portfolio_query_repository.h"
#include "corvel_domain/management_scope/management_scope_descriptor.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/treatments/financial_treatment_catalog.h"
#include "corvel_workflows/income/imported_income_label.h"
#include "corvel_workflows/income/manual_income_source_kind.h"
#include "corvel_workflows/income/stay_lifecycle_state.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace corvel::workflows {

using domain::DomainId;
using domain::IncomeTransactionRecord;
using domain::StayRecord;

namespace {

// A stored value the activity cannot show; caught once, at the query's boundary.
class ActivityValueUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

engine::LocalDate activityDate(const QString& text) {
    auto date = engine::LocalDate::parse(text);
    if (!date) {
        throw ActivityValueUnreadable("activity date");
    }
    return *date;
}

engine::Money activityMoney(const QString& currency, std::int64_t minorUnits) {
    const auto code = engine::CurrencyCode::parse(currency);
    if (!code) {
        throw ActivityValueUnreadable("activity currency");
    }
    auto money = engine::Money::fromMinorUnits(*code, minorUnits);
    if (!money) {
        throw ActivityValueUnreadable("activity amount");
    }
    return *money;
}

engine::FinancialTreatment activityTreatment(const QString& treatmentId) {
    auto treatment = engine::FinancialTreatmentCatalog::lookup(treatmentId);
    if (!treatment) {
        throw ActivityValueUnreadable("activity treatment");
    }
    return *treatment;
}

ManualIncomeSourceKind activitySourceKind(domain::RecordSourceKind kind) {
    switch (kind) {
        case domain::RecordSourceKind::import:
            return ManualIncomeSourceKind::bankOrStatementManual;
        case domain::RecordSourceKind::platform:
            return ManualIncomeSourceKind::otherPlatformManual;
        case domain::RecordSourceKind::manual:
            break;
    }
    return ManualIncomeSourceKind::directBooking;
}

std::optional<QString> activityReference(const std::optional<QString>& externalReference,
                                         const std::optional<QString>& referenceLabel,
                                         const std::optional<QString>& sourceKey) {
    if (externalReference) {
        return externalReference;
    }
    return referenceLabel ? referenceLabel : sourceKey;
}

QString activityComponentId(const IncomeTransactionRecord& income) {
    if (income.treatmentId == QLatin1String("net_rental_payout")) {
        return QStringLiteral("net_payout");
    }
    if (income.treatmentId == QLatin1String("owner_contribution")) {
        return QStringLiteral("owner_contribution");
    }
    switch (income.componentKind) {
        case domain::IncomeComponentKind::accommodation:
            return QStringLiteral("accommodation");
        case domain::IncomeComponentKind::cleaningFee:
            return QStringLiteral("cleaning_fee");
        case domain::IncomeComponentKind::tax:
            return QStringLiteral("tax");
        case domain::IncomeComponentKind::platformFee:
            return QStringLiteral("platform_fee");
        case domain::IncomeComponentKind::other:
            break;
    }
    return QStringLiteral("other_income");
}

ManualEntryReviewState activityReviewState(bool archived, domain::ReviewState state) {
    if (archived) {
        return ManualEntryReviewState::archived;
    }
    return state == domain::ReviewState::confirmed ? ManualEntryReviewState::confirmed
                                                   : ManualEntryReviewState::reviewRequired;
}

IncomeTransactionReadModel activityIncomeReadModel(const IncomeTransactionRecord& income) {
    ManualIncomeSourceKind kind = activitySourceKind(income.sourceKind);
    if (income.entryKind == domain::IncomeEntryKind::adjustment) {
        kind = ManualIncomeSourceKind::adjustment;
    } else if (income.manualSourceSubtype) {
        kind = manualIncomeSourceKindOf(*income.manualSourceSubtype);
    }
    return IncomeTransactionReadModel{
        .id = income.id,
        .propertyId = income.propertyId,
        .adjustsTransactionId = income.adjustsTransactionId,
        .displayLabel = importedIncomeLabel(income),
        .componentId = activityComponentId(income),
        .treatment = activityTreatment(income.treatmentId),
        .amount = activityMoney(income.currencyCode, income.amountMinor),
        .date = activityDate(income.transactionDate.text()),
        .reviewState = activityReviewState(income.archivedAt.has_value(), income.reviewState),
        .source = ManualIncomeSource{.kind = kind,
                                     .label = income.sourceLabel,
                                     .reference = activityReference(income.externalReference,
                                                                    income.referenceLabel,
                                                                    income.sourceKey)},
        .archived = income.archivedAt.has_value(),
    };
}

// What a row is built from besides its group: the import link keys of its records, none for
// a record without one.
struct ActivityRowDraft {
    ManualEntryGroupReadModel group;
    QList<QString> qualityCodes;
    QList<QString> inclusionCodes;
    QList<std::optional<QString>> importLinkKeys;
};

class ActivityCorrelations {
public:
    void add(const DomainId& entityId, const DomainId& correlationId) {
        if (!found_.contains(entityId.text())) {
            found_.insert(entityId.text(), correlationId);
        }
    }
    std::optional<DomainId> of(const DomainId& entityId) const {
        const auto at = found_.constFind(entityId.text());
        if (at == found_.cend()) {
            return std::nullopt;
        }
        return *at;
    }

private:
    QHash<QString, DomainId> found_;
};

ActivityCorrelations readActivityCorrelations(const domain::PortfolioQueryRepository& queries,
                                              const DomainId& portfolioId) {
    ActivityCorrelations correlations;
    std::optional<domain::RepositoryQueryCursor> cursor;
    while (true) {
        const auto page = queries.auditHistory(
            portfolioId,
            domain::BoundedQueryRequest(cursor, domain::BoundedQueryRequest::defaultLimit));
        if (!page.isSuccess()) {
            break;
        }
        for (const domain::AuditHistoryProjection& event : page.value().items()) {
            correlations.add(event.entityId(), event.correlationId());
        }
        if (!page.value().nextCursor()) {
            break;
        }
        cursor = page.value().nextCursor();
    }
    return correlations;
}

ActivityRowDraft activityStayRow(const StayRecord& stay,
                                 const std::vector<IncomeTransactionRecord>& incomes,
                                 const ActivityCorrelations& correlations) {
    std::vector<IncomeTransactionReadModel> transactions;
    std::int64_t version = stay.authorityRevision;
    QList<std::optional<QString>> linkKeys{stay.importLinkKey};
    std::optional<DomainId> incomeCorrelation;
    std::optional<DomainId> foundIncomeCorrelation;
    for (const IncomeTransactionRecord& income : incomes) {
        transactions.push_back(activityIncomeReadModel(income));
        version = std::max(version, income.revision);
        linkKeys.append(income.importLinkKey);
        if (!incomeCorrelation && income.auditCorrelationId) {
            incomeCorrelation = income.auditCorrelationId;
        }
        if (!foundIncomeCorrelation) {
            foundIncomeCorrelation = correlations.of(income.id);
        }
    }
    const std::optional<DomainId> foundStayCorrelation = correlations.of(stay.id);
    DomainId correlation = stay.id;
    if (stay.auditCorrelationId) {
        correlation = *stay.auditCorrelationId;
    } else if (foundStayCorrelation) {
        correlation = *foundStayCorrelation;
    } else if (incomeCorrelation) {
        correlation = *incomeCorrelation;
    } else if (foundIncomeCorrelation) {
        correlation = *foundIncomeCorrelation;
    }

    const ManualIncomeSource source =
        transactions.empty()
            ? ManualIncomeSource{.kind = stay.manualSourceSubtype
                                             ? manualIncomeSourceKindOf(*stay.manualSourceSubtype)
                                             : activitySourceKind(stay.sourceKind),
                                 .label = stay.sourceLabel,
                                 .reference = activityReference(
                                     stay.externalReference, stay.referenceLabel, stay.sourceKey)}
            : transactions.front().source;
    const StayLifecycleState lifecycle = stayLifecycleStateOf(stay.lifecycle);

    QList<QString> quality;
    if (lifecycle == StayLifecycleState::reviewRequired) {
        quality.append(QStringLiteral("stay_lifecycle_review_required"));
    }
    if (incomes.empty()) {
        quality.append(QStringLiteral("income_components_missing"));
    }
    if (!stay.auditCorrelationId && !foundStayCorrelation && !incomeCorrelation &&
        !foundIncomeCorrelation) {
        quality.append(QStringLiteral("audit_correlation_unavailable"));
    }
    return ActivityRowDraft{
        .group =
            ManualEntryGroupReadModel{
                .groupId = stay.manualEntryGroupId.value_or(stay.id),
                .propertyId = stay.propertyId,
                .version = version,
                .reviewState = activityReviewState(stay.archivedAt.has_value(), stay.reviewState),
                .source = source,
                .transactions =
                    QList<IncomeTransactionReadModel>(transactions.cbegin(), transactions.cend()),
                .stay =
                    StayReadModel{
                        .id = stay.id,
                        .propertyId = stay.propertyId,
                        .version = stay.authorityRevision,
                        .checkIn = activityDate(stay.checkInDate.text()),
                        .checkOut = activityDate(stay.checkOutDate.text()),
                        .lifecycle = lifecycle,
                        .archived = stay.archivedAt.has_value(),
                    },
                .auditCorrelationId = correlation,
            },
        .qualityCodes = quality,
        .inclusionCodes = {},
        .importLinkKeys = linkKeys,
    };
}

ActivityRowDraft activityIncomeGroupRow(const std::vector<IncomeTransactionRecord>& incomes,
                                        const ActivityCorrelations& correlations) {
    const IncomeTransactionRecord& first = incomes.front();
    std::vector<IncomeTransactionReadModel> transactions;
    QList<std::optional<QString>> linkKeys;
    std::int64_t version = 0;
    bool reviewRequired = false;
    bool adjustmentLinked = false;
    std::optional<DomainId> foundCorrelation;
    for (const IncomeTransactionRecord& income : incomes) {
        transactions.push_back(activityIncomeReadModel(income));
        reviewRequired = reviewRequired ||
                         transactions.back().reviewState == ManualEntryReviewState::reviewRequired;
        version = std::max(version, income.revision);
        linkKeys.append(income.importLinkKey);
        adjustmentLinked = adjustmentLinked || income.adjustsTransactionId.has_value();
        if (!foundCorrelation) {
            foundCorrelation = correlations.of(income.id);
        }
    }
    const ManualEntryReviewState state =
        reviewRequired ? ManualEntryReviewState::reviewRequired : transactions.front().reviewState;
    QList<QString> quality;
    if (state == ManualEntryReviewState::reviewRequired) {
        quality.append(QStringLiteral("record_review_required"));
    }
    if (!first.auditCorrelationId && !foundCorrelation) {
        quality.append(QStringLiteral("audit_correlation_unavailable"));
    }
    QList<QString> inclusion;
    if (adjustmentLinked) {
        inclusion.append(QStringLiteral("adjustment_linked"));
    }
    return ActivityRowDraft{
        .group =
            ManualEntryGroupReadModel{
                .groupId = first.manualEntryGroupId.value_or(first.id),
                .propertyId = first.propertyId,
                .version = version,
                .reviewState = state,
                .source = transactions.front().source,
                .transactions =
                    QList<IncomeTransactionReadModel>(transactions.cbegin(), transactions.cend()),
                .stay = std::nullopt,
                .auditCorrelationId =
                    first.auditCorrelationId.value_or(foundCorrelation.value_or(first.id)),
            },
        .qualityCodes = quality,
        .inclusionCodes = inclusion,
        .importLinkKeys = linkKeys,
    };
}

ActivityRowDraft activityHistoricalRow(const domain::SourceRecordProjection& record,
                                       const ActivityCorrelations& correlations) {
    ManualIncomeSourceKind kind = ManualIncomeSourceKind::directBooking;
    if (record.provenanceKind == QLatin1String("import")) {
        kind = activitySourceKind(domain::RecordSourceKind::import);
    } else if (record.provenanceKind == QLatin1String("platform")) {
        kind = activitySourceKind(domain::RecordSourceKind::platform);
    }
    const ManualIncomeSource source{.kind = kind, .label = std::nullopt, .reference = std::nullopt};
    const std::optional<DomainId> found = correlations.of(record.id);
    QList<QString> quality{QStringLiteral("historical_detail_limited")};
    if (!found) {
        quality.append(QStringLiteral("audit_correlation_unavailable"));
    }
    return ActivityRowDraft{
        .group =
            ManualEntryGroupReadModel{
                .groupId = record.id,
                .propertyId = *record.propertyId,
                .version = 1,
                .reviewState = ManualEntryReviewState::archived,
                .source = source,
                .transactions = {IncomeTransactionReadModel{
                    .id = record.id,
                    .propertyId = *record.propertyId,
                    .adjustsTransactionId = std::nullopt,
                    .displayLabel = std::nullopt,
                    .componentId = QStringLiteral("historical_income"),
                    .treatment = activityTreatment(QStringLiteral("unknown_review_required")),
                    .amount = activityMoney(record.currencyCode, record.amountMinor),
                    .date = activityDate(record.recordDate.text()),
                    .reviewState = ManualEntryReviewState::archived,
                    .source = source,
                    .archived = true,
                }},
                .stay = std::nullopt,
                .auditCorrelationId = found.value_or(record.id),
            },
        .qualityCodes = quality,
        .inclusionCodes = {QStringLiteral("archived_historical")},
        .importLinkKeys = {},
    };
}

// Incomes in the order their key first appeared.
class ActivityIncomeGroups {
public:
    void add(const QString& key, const IncomeTransactionRecord& income) {
        auto at = index_.constFind(key);
        if (at == index_.cend()) {
            index_.insert(key, groups_.size());
            groups_.push_back({key, {income}});
            return;
        }
        groups_[*at].second.push_back(income);
    }
    // The incomes under the key, taken out of the grouping; empty when there are none.
    std::vector<IncomeTransactionRecord> take(const QString& key) {
        auto at = index_.constFind(key);
        if (at == index_.cend()) {
            return {};
        }
        taken_.insert(key);
        return groups_[*at].second;
    }
    // The groups not taken, in order of first appearance.
    std::vector<std::vector<IncomeTransactionRecord>> remaining() const {
        std::vector<std::vector<IncomeTransactionRecord>> left;
        for (const auto& [key, incomes] : groups_) {
            if (!taken_.contains(key)) {
                left.push_back(incomes);
            }
        }
        return left;
    }

private:
    QHash<QString, qsizetype> index_;
    std::vector<std::pair<QString, std::vector<IncomeTransactionRecord>>> groups_;
    QSet<QString> taken_;
};

QString activityStandaloneKey(const IncomeTransactionRecord& income) {
    return income.manualEntryGroupId.value_or(income.id).text();
}

IncomeWorkflowResult<QList<IncomeActivityRow>> activityRefused(bool retryable) {
    return IncomeWorkflowRejected<QList<IncomeActivityRow>>(IncomeWorkflowFailure{
        .code = IncomeWorkflowCode::unexpectedLocalFailure, .retryable = retryable});
}

}  // namespace

IncomeActivityImportHistory importRepositoryHistory(const data::SqlImportRepository& imports) {
    return [&imports](const domain::DomainId& portfolioId)
               -> std::optional<QList<IncomeActivityImportHistoryEntry>> {
        const auto batches = imports.history(portfolioId);
        if (batches.isRejected()) {
            return std::nullopt;
        }
        QList<IncomeActivityImportHistoryEntry> entries;
        entries.reserve(batches.value().size());
        for (const domain::ImportBatchRecord& batch : batches.value()) {
            const auto& fields = batch.fields();
            entries.append({fields.id.text(), fields.sourceProfileId,
                            fields.commitStatus == domain::ImportCommitStatus::committed});
        }
        return entries;
    };
}

RepositoryIncomeActivityReadPort::RepositoryIncomeActivityReadPort(
    data::SqlIncomeRepository& income, const domain::PortfolioQueryRepository& queries,
    IncomeActivityImportHistory importHistory, std::map<QString, ManualEntryGroupReadModel>& groups)
    : income_(&income),
      queries_(&queries),
      importHistory_(std::move(importHistory)),
      groups_(&groups) {}

IncomeWorkflowResult<QList<IncomeActivityRow>>
RepositoryIncomeActivityReadPort::queryIncomeActivity(const IncomeActivityQuery& query) {
    using Success = IncomeWorkflowSuccess<QList<IncomeActivityRow>>;
    if (query.propertyIds.isEmpty()) {
        return Success(IncomeWorkflowCode::manualEntryGroupUpdated, {});
    }
    try {
        const auto endExclusive = query.range.end.addDays(1);
        const auto start = domain::LocalDate::parse(query.range.start.toIso8601String());
        if (!endExclusive || !start) {
            return activityRefused(false);
        }
        const domain::EffectiveDatePeriod period(
            *start, domain::LocalDate::parse(endExclusive->toIso8601String()).value());
        const DomainId& portfolioId = query.portfolioId;

        const auto incomeRead =
            income_->incomeForProperties(portfolioId, query.propertyIds, period);
        if (!incomeRead.isSuccess()) {
            return activityRefused(incomeRead.failure().retryable());
        }
        const auto stayRead = income_->staysForProperties(portfolioId, query.propertyIds, period);
        if (!stayRead.isSuccess()) {
            return activityRefused(stayRead.failure().retryable());
        }
        const auto nightRead =
            income_->rentedNightSourceRows(portfolioId, query.propertyIds, period);
        if (!nightRead.isSuccess()) {
            return activityRefused(nightRead.failure().retryable());
        }

        const ActivityCorrelations correlations = readActivityCorrelations(*queries_, portfolioId);

        // Archived records of the period: found again in full where possible, else shown as
        // what the source record still tells.
        std::vector<IncomeTransactionRecord> incomes(incomeRead.value().cbegin(),
                                                     incomeRead.value().cend());
        std::vector<StayRecord> stays(stayRead.value().cbegin(), stayRead.value().cend());
        QSet<QString> listedIncomes;
        for (const IncomeTransactionRecord& income : incomes) {
            listedIncomes.insert(income.id.text());
        }
        QSet<QString> listedStays;
        for (const StayRecord& stay : stays) {
            listedStays.insert(stay.id.text());
        }
        QSet<QString> listings;
        QList<DomainId> distinctListings;
        for (const DomainId& id : query.propertyIds) {
            if (!listings.contains(id.text())) {
                listings.insert(id.text());
                distinctListings.append(id);
            }
        }
        std::vector<ActivityRowDraft> historical;
        std::optional<domain::RepositoryQueryCursor> cursor;
        while (true) {
            const auto page = queries_->sourceRecords(domain::SourceRecordQuery{
                .portfolioId = portfolioId,
                .scope = domain::ManagementScopeDescriptor::selectedProperties(distinctListings),
                .period = period,
                .includeArchived = true,
                .page =
                    domain::BoundedQueryRequest(cursor, domain::BoundedQueryRequest::defaultLimit),
            });
            if (!page.isSuccess()) {
                break;
            }
            for (const domain::SourceRecordProjection& record : page.value().items()) {
                if (record.kind != domain::RepositorySourceEntityKind::income || !record.archived ||
                    !record.propertyId || listedIncomes.contains(record.id.text())) {
                    continue;
                }
                listedIncomes.insert(record.id.text());
                const auto found = income_->incomeById(portfolioId, record.id);
                if (!found.isSuccess() || !found.value()) {
                    historical.push_back(activityHistoricalRow(record, correlations));
                    continue;
                }
                const IncomeTransactionRecord& archived = *found.value();
                if (!archived.archivedAt || !listings.contains(archived.propertyId.text()) ||
                    !period.contains(archived.transactionDate)) {
                    continue;
                }
                incomes.push_back(archived);
                if (archived.stayId && !listedStays.contains(archived.stayId->text())) {
                    const auto stay = income_->stayById(portfolioId, *archived.stayId);
                    if (stay.isSuccess() && stay.value() &&
                        listings.contains(stay.value()->propertyId.text())) {
                        listedStays.insert(stay.value()->id.text());
                        stays.push_back(*stay.value());
                    }
                }
            }
            if (!page.value().nextCursor()) {
                break;
            }
            cursor = page.value().nextCursor();
        }

        ActivityIncomeGroups byStay;
        ActivityIncomeGroups standalone;
        for (const IncomeTransactionRecord& income : incomes) {
            if (income.stayId) {
                byStay.add(income.stayId->text(), income);
            } else {
                standalone.add(activityStandaloneKey(income), income);
            }
        }
        std::vector<ActivityRowDraft> drafts;
        for (const StayRecord& stay : stays) {
            drafts.push_back(activityStayRow(stay, byStay.take(stay.id.text()), correlations));
        }
        for (const std::vector<IncomeTransactionRecord>& unlisted : byStay.remaining()) {
            ActivityIncomeGroups regrouped;
            for (const IncomeTransactionRecord& income : unlisted) {
                regrouped.add(activityStandaloneKey(income), income);
            }
            for (const std::vector<IncomeTransactionRecord>& group : regrouped.remaining()) {
                drafts.push_back(activityIncomeGroupRow(group, correlations));
            }
        }
        for (const std::vector<IncomeTransactionRecord>& group : standalone.remaining()) {
            drafts.push_back(activityIncomeGroupRow(group, correlations));
        }
        for (ActivityRowDraft& row : historical) {
            drafts.push_back(std::move(row));
        }

        QHash<QString, QString> labels;
        if (importHistory_) {
            if (const auto history = importHistory_(portfolioId)) {
                for (const IncomeActivityImportHistoryEntry& batch : *history) {
                    if (!batch.committed) {
                        continue;
                    }
                    const bool airbnb =
                        batch.sourceProfileId == QLatin1String("airbnb_earnings_us_en") ||
                        batch.sourceProfileId == QLatin1String("airbnb_reservations_us_en");
                    labels.insert(batch.batchId, airbnb ? QStringLiteral("Airbnb CSV import")
                                                        : QStringLiteral("CSV import"));
                }
            }
        }

        // Labelled only when every record of the row names the same committed batch.
        const auto batchOf =
            [&labels](const ActivityRowDraft& draft) -> std::optional<IncomeActivityImportBatch> {
            bool unlinked = false;
            QSet<QString> keys;
            for (const std::optional<QString>& key : draft.importLinkKeys) {
                if (key) {
                    keys.insert(*key);
                } else {
                    unlinked = true;
                }
            }
            if (unlinked || keys.size() != 1 || !labels.contains(*keys.cbegin())) {
                return std::nullopt;
            }
            return IncomeActivityImportBatch{.label = labels.value(*keys.cbegin())};
        };
        std::vector<IncomeActivityRow> built;
        for (const ActivityRowDraft& draft : drafts) {
            built.push_back(IncomeActivityRow{.group = draft.group,
                                              .qualityCodes = draft.qualityCodes,
                                              .inclusionCodes = draft.inclusionCodes,
                                              .importBatch = batchOf(draft)});
        }
        const QList<IncomeActivityRow> rows(built.cbegin(), built.cend());
        for (const IncomeActivityRow& row : rows) {
            groups_->erase(row.group.groupId.text());
            groups_->emplace(row.group.groupId.text(), row.group);
        }
        return Success(IncomeWorkflowCode::manualEntryGroupUpdated, rows);
    } catch (...) {
        return activityRefused(false);
    }
}

}  // namespace corvel::workflows
