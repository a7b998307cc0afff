#pragma once

#include "corvel_domain/configuration_history_models/configuration_mutation_context.h"
#include "corvel_domain/configuration_history_models/dashboard_records.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"

#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// A named, versioned period comparison.
class SavedComparisonRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString displayName{};
        // Each period: a preset id and its resolved start and exclusive end as date texts.
        QString periodAPresetId{};
        QString periodAStart{};
        QString periodAEndExclusive{};
        QString periodBPresetId{};
        QString periodBStart{};
        QString periodBEndExclusive{};
        DashboardBindingKind scopeKind = DashboardBindingKind::portfolio;
        // The selected scope members.
        QString selectionJson{};
        // JSON arrays.
        QString metricIdsJson{};
        QString categoryIdsJson{};
        QString basisId{};
        // JSON arrays.
        QString provenanceFiltersJson{};
        QString dateTagIdsJson{};
        bool partialPeriods = false;
        bool equivalentPeriods = false;
        // The version of the configuration format; above 1 is newer than this release.
        int configurationVersion = 1;
        Instant createdAt;
        // Moved strictly forward by every change: the row's optimistic version.
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };

    // Refuses (argument error on the field) an empty name, preset or basis id, a period whose
    // dates are no "YYYY-MM-DD" texts or whose end is not after its start, a selection that is
    // not JSON, list fields that are not JSON arrays and a version below 1.
    static std::expected<SavedComparisonRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit SavedComparisonRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

// A named, versioned ranking of listings or groups.
class SavedRankingRecord {
public:
    struct Fields {
        DomainId id;
        DomainId portfolioId;
        QString displayName{};
        QString entityTypeId{};
        QString periodPresetId{};
        QString periodStart{};
        QString periodEndExclusive{};
        QString metricId{};
        std::optional<QString> categoryId{};
        QString basisId{};
        QString directionId{};
        QString sharedCostHandlingId{};
        QString tiePolicyId{};
        QString unavailablePolicyId{};
        QString overlapDisclosureJson{};
        int configurationVersion = 1;
        Instant createdAt;
        Instant updatedAt;
        std::optional<Instant> archivedAt{};
    };

    // Refuses an empty name or id, an empty category id when one is given, a period as
    // SavedComparisonRecord does, an overlap disclosure that is not JSON and a version below 1.
    static std::expected<SavedRankingRecord, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit SavedRankingRecord(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class SaveComparisonCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        QString displayName{};
        QString periodAPresetId{};
        QString periodAStart{};
        QString periodAEndExclusive{};
        QString periodBPresetId{};
        QString periodBStart{};
        QString periodBEndExclusive{};
        DashboardBindingKind scopeKind = DashboardBindingKind::portfolio;
        QString selectionJson{};
        QString metricIdsJson{};
        QString categoryIdsJson{};
        QString basisId{};
        QString provenanceFiltersJson{};
        QString dateTagIdsJson{};
        bool partialPeriods = false;
        bool equivalentPeriods = false;
        int configurationVersion = 1;
    };

    // The rules of SavedComparisonRecord.
    static std::expected<SaveComparisonCommand, DomainError> create(Fields fields);

    const Fields& fields() const { return fields_; }

private:
    explicit SaveComparisonCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class RenameSavedComparisonCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        DomainId comparisonId;
        // The updatedAt of the record the caller last read: the row's optimistic version.
        Instant expectedUpdatedAt;
        QString newName{};
    };
    // Refuses an empty name.
    static std::expected<RenameSavedComparisonCommand, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit RenameSavedComparisonCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DuplicateSavedComparisonCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        DomainId sourceComparisonId;
        QString copyName{};
    };
    // Refuses an empty name.
    static std::expected<DuplicateSavedComparisonCommand, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DuplicateSavedComparisonCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class DeleteSavedComparisonCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        DomainId comparisonId;
        // The updatedAt of the record the caller last read.
        Instant expectedUpdatedAt;
    };
    static std::expected<DeleteSavedComparisonCommand, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit DeleteSavedComparisonCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

class SetSavedComparisonArchivedCommand {
public:
    struct Fields {
        ConfigurationMutationContext context;
        DomainId comparisonId;
        // The updatedAt of the record the caller last read.
        Instant expectedUpdatedAt;
        bool archived = true;
    };
    static std::expected<SetSavedComparisonArchivedCommand, DomainError> create(Fields fields);
    const Fields& fields() const { return fields_; }

private:
    explicit SetSavedComparisonArchivedCommand(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

}  // namespace corvel::domain
