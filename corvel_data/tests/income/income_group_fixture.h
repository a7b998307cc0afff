#pragma once

#include "corvel_data/tests/income/income_repository_fixture.h"
#include "corvel_domain/income/income_group_edit.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace corvel::data::testing {

// Editable stand-ins for an edit proposal, whose domain fields are const once built.
struct TransactionEditDraft {
    domain::DomainId id;
    std::int64_t version;
    domain::DomainId property;
    domain::LocalDate date;
    std::int64_t amount;
    QString treatment;
    bool replaceBreakdown = false;
    std::optional<domain::IncomePayoutBreakdown> breakdown;
};

struct StayEditDraft {
    domain::DomainId id;
    std::int64_t version;
    domain::DomainId property;
    domain::LocalDate checkIn;
    domain::LocalDate checkOut;
    domain::StayLifecycleKind lifecycle;
};

struct MetadataDraft {
    std::optional<domain::ManualIncomeSourceSubtype> sourceKind;
    std::optional<QString> sourceLabel;
    std::optional<QString> externalReference;
    std::optional<QString> notes;
    std::optional<domain::DomainId> platformId;
};

struct GroupEditDraft {
    GroupEditDraft(domain::DomainId portfolioId, domain::DomainId groupId)
        : portfolio(std::move(portfolioId)), group(std::move(groupId)) {}

    domain::DomainId portfolio;
    domain::DomainId group;
    std::int64_t expectedRevision = 0;
    std::optional<MetadataDraft> metadata = std::nullopt;
    QList<domain::IncomeAdditionalComponentEdit> components = {};
    bool stayReviewOnly = false;
    bool acceptOverlap = false;
    std::vector<TransactionEditDraft> transactions = {};
    std::optional<StayEditDraft> stay = std::nullopt;
    domain::IncomeEditNightlyResolution resolution =
        domain::IncomeEditNightlyResolution::notRequired;

    // The group exactly as stored: a proposal that changes nothing.
    static GroupEditDraft of(const domain::IncomeGroupDetailRecord& detail) {
        GroupEditDraft draft(detail.portfolioId(), detail.groupId());
        draft.expectedRevision = detail.revision();
        for (const auto& income : detail.transactions()) {
            draft.transactions.push_back(TransactionEditDraft{
                income.id, income.revision, income.propertyId, income.transactionDate,
                income.amountMinor, income.treatmentId, false, std::nullopt});
        }
        if (const auto& stay = detail.stay()) {
            draft.stay = StayEditDraft{stay->id,          stay->authorityRevision, stay->propertyId,
                                       stay->checkInDate, stay->checkOutDate,      stay->lifecycle};
        }
        return draft;
    }

    TransactionEditDraft& entry(const domain::DomainId& id) {
        for (auto& entry : transactions) {
            if (entry.id == id) {
                return entry;
            }
        }
        throw std::runtime_error("no such income in the draft");
    }

    domain::PreviewIncomeGroupEditCommand build() const {
        std::vector<domain::IncomeTransactionEditInput> entries;
        for (const auto& entry : transactions) {
            entries.push_back(domain::IncomeTransactionEditInput{
                entry.id, entry.version, entry.property, entry.date, entry.amount, entry.treatment,
                entry.replaceBreakdown, entry.breakdown});
        }
        const auto stayEdit = stay ? std::optional(domain::IncomeStayEditInput{
                                         stay->id, stay->version, stay->property, stay->checkIn,
                                         stay->checkOut, stay->lifecycle})
                                   : std::nullopt;
        const auto metadataEdit =
            metadata ? std::optional(domain::IncomeGroupMetadataEdit{
                           metadata->sourceKind, metadata->sourceLabel, metadata->externalReference,
                           metadata->notes, metadata->platformId})
                     : std::nullopt;
        return domain::PreviewIncomeGroupEditCommand{
            .metadataEdit = metadataEdit,
            .additionalComponents = components,
            .stayReviewOnly = stayReviewOnly,
            .acceptOverlappingStays = acceptOverlap,
            .portfolioId = portfolio,
            .groupId = group,
            .expectedRevision = expectedRevision,
            .transactionEdits =
                QList<domain::IncomeTransactionEditInput>(entries.cbegin(), entries.cend()),
            .stayEdit = stayEdit,
            .nightlyResolution = resolution,
        };
    }
};

// A workspace with income groups: stays with their lines, and the group reads and writes.
class IncomeGroupTest : public IncomeRepositoryTest {
protected:
    static constexpr char editedText[] = "2025-06-10T08:00:00.000Z";

    // A stay of three complete nights with an accommodation line of 300.00 and a cleaning fee
    // of 50.00 in one group.
    domain::StayBundleRecord stayGroup(StayDraft stay) {
        IncomeDraft accommodation;
        accommodation.component = domain::IncomeComponentKind::accommodation;
        accommodation.amount = stay.amount;
        accommodation.date = stay.checkOut;
        IncomeDraft cleaning;
        cleaning.date = stay.checkOut;
        return committed(stayCommand(stay, threeNights(), {accommodation, cleaning}));
    }
    domain::StayBundleRecord stayGroup() { return stayGroup(stayDraft()); }

    static domain::DomainId lineOf(const domain::StayBundleRecord& bundle,
                                   domain::IncomeComponentKind kind) {
        for (const auto& line : bundle.incomeTransactions) {
            if (line.componentKind == kind) {
                return line.id;
            }
        }
        throw std::runtime_error("no such line");
    }
    static domain::DomainId cleaningOf(const domain::StayBundleRecord& bundle) {
        return lineOf(bundle, domain::IncomeComponentKind::cleaningFee);
    }
    static domain::DomainId accommodationOf(const domain::StayBundleRecord& bundle) {
        return lineOf(bundle, domain::IncomeComponentKind::accommodation);
    }

    domain::IncomeGroupDetailRecord detail(const domain::DomainId& group) {
        const auto read = income().incomeGroupDetail(portfolio, group);
        if (!read.isSuccess() || !read.value()) {
            throw std::runtime_error("group detail missing");
        }
        return *read.value();
    }

    domain::IncomeGroupEditPreview preview(const GroupEditDraft& draft) {
        const auto made = income().previewIncomeGroupEdit(draft.build());
        if (!made.isSuccess()) {
            throw std::runtime_error("preview: " + made.failure().code().toStdString());
        }
        return made.value();
    }

    domain::IncomeResult<domain::IncomeGroupCommitRecord> commit(
        const domain::IncomeGroupEditPreview& made, const domain::DomainId& key,
        const char* at = editedText) {
        return income().commitIncomeGroupEdit(
            domain::CommitIncomeGroupEditCommand{made, key, newId(), scopeInstant(at)});
    }

    domain::IncomeGroupLifecyclePreview lifecycle(const domain::IncomeGroupDetailRecord& group,
                                                  domain::IncomeGroupLifecycleOperation op) {
        const auto made =
            income().previewIncomeGroupLifecycle(domain::PreviewIncomeGroupLifecycleCommand{
                portfolio, group.groupId(), group.revision(), op});
        if (!made.isSuccess()) {
            throw std::runtime_error("lifecycle: " + made.failure().code().toStdString());
        }
        return made.value();
    }

    domain::IncomeResult<domain::IncomeGroupCommitRecord> commitLifecycle(
        const domain::IncomeGroupLifecyclePreview& made, const domain::DomainId& key) {
        return income().commitIncomeGroupLifecycle(domain::CommitIncomeGroupLifecycleCommand{
            made, key, newId(), scopeInstant(editedText)});
    }

    // An audit row written as a peer might send it, with any metadata text.
    void rawAudit(const domain::DomainId& entity, const char* occurredAt, const char* metadata,
                  const char* action = "incomeCreated", const char* entityType = "income") {
        ok(
            db().run("INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, "
                     "action_kind, entity_type, entity_id, correlation_id, metadata_json) VALUES "
                     "(?, ?, ?, 'application', ?, ?, ?, ?, ?)",
                     newId().text(), portfolio.text(), QString::fromLatin1(occurredAt),
                     QString::fromLatin1(action), QString::fromLatin1(entityType), entity.text(),
                     newId().text(), QString::fromLatin1(metadata)));
    }
};

}  // namespace corvel::data::testing
