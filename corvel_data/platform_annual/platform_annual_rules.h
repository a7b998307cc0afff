#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/core/instant.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace corvel::data {

class PortfolioPersistenceGateway;

// The rules of platform annual reports that this store applies but does not own. Reports,
// requests, saved revisions and comparisons travel in the JSON forms their writers write; a
// rule that refuses answers with its format error's message.

// Why a write of an annual report was refused, in declaration order of the write policy.
enum class PlatformAnnualWriteFailure {
    confirmationRequired,
    staleRevision,
    operationConflict,
    invalidTransition,
    scopeChanged,
    lifecycleEdit,
    staleComparison,
    sourceUnavailable,
    invalidControl,
    duplicateSource,
    duplicateControl,
    overlappingScope,
    propertyUnavailable,
    persistenceUnavailable
};

// One requested change of a report, held as its fingerprint object {"contract", "operation_id",
// "expected_revision", "action", "report", "confirmed", "comparison_fingerprint",
// "controlled_metrics", "explanation"}.
class PlatformAnnualWriteRequest {
public:
    explicit PlatformAnnualWriteRequest(base::JsonObject fingerprintObject)
        : object_(std::move(fingerprintObject)) {}

    const base::JsonObject& fingerprintObject() const { return object_; }
    QString operationId() const;
    QString action() const;
    base::JsonObject report() const;
    // Lower-case hex SHA-256 of the fingerprint object's compact JSON text.
    QString fingerprint() const;

private:
    base::JsonObject object_;
};

// Accepted (the saved revision, and whether it answers an earlier identical request) or
// rejected (the failure and the ids of the reports that caused it).
class PlatformAnnualWriteDecision {
public:
    static PlatformAnnualWriteDecision accepted(base::JsonObject revision, bool replayed) {
        PlatformAnnualWriteDecision decision;
        decision.revision_ = std::move(revision);
        decision.replayed_ = replayed;
        return decision;
    }
    static PlatformAnnualWriteDecision rejected(PlatformAnnualWriteFailure failure,
                                                QStringList conflicts = {}) {
        PlatformAnnualWriteDecision decision;
        decision.failure_ = failure;
        decision.conflicts_ = std::move(conflicts);
        return decision;
    }

    bool isAccepted() const { return revision_.has_value(); }
    // Only when accepted.
    const base::JsonObject& revision() const { return *revision_; }
    bool replayed() const { return replayed_; }
    // Only when rejected.
    PlatformAnnualWriteFailure failure() const { return failure_; }
    const QStringList& conflicts() const { return conflicts_; }

private:
    PlatformAnnualWriteDecision() = default;

    std::optional<base::JsonObject> revision_;
    bool replayed_ = false;
    PlatformAnnualWriteFailure failure_ = PlatformAnnualWriteFailure::persistenceUnavailable;
    QStringList conflicts_;
};

// Decodes a stored saved revision (or year-end check) payload: the payload as its writer writes
// it, or the refusal.
class PlatformAnnualPayloadReader {
public:
    virtual ~PlatformAnnualPayloadReader() = default;
    virtual std::expected<base::JsonObject, QString> read(
        const base::JsonObject& payload) const = 0;
};

// Decides whether one write may be stored and builds the revision to store. A broken history
// or a bad save time is a format error.
class PlatformAnnualWritePolicy {
public:
    virtual ~PlatformAnnualWritePolicy() = default;
    virtual std::expected<PlatformAnnualWriteDecision, QString> evaluate(
        const std::optional<base::JsonObject>& comparison, const QList<base::JsonObject>& history,
        const domain::Instant& now, const PlatformAnnualWriteRequest& request,
        const QSet<QString>& verifiedRevisionIds) const = 0;
};

// The recorded income behind a report's figures, read through the gateway inside the caller's
// transaction, and what the app's own records say about a report or a tax year.
class PlatformAnnualRecordCalculator {
public:
    virtual ~PlatformAnnualRecordCalculator() = default;
    // The comparison of the report's figures with the income recorded in its scope.
    virtual std::expected<base::JsonObject, QString> compare(
        PortfolioPersistenceGateway& gateway, const base::JsonObject& report) const = 0;
    // The yearly reporting snapshot of the listings over the kept revisions.
    virtual std::expected<base::JsonObject, QString> reportingSnapshot(
        PortfolioPersistenceGateway& gateway, const QString& currency, const QString& portfolioId,
        const QStringList& propertyIds, const QList<base::JsonObject>& revisions,
        const QSet<QString>& verifiedRevisionIds, int taxYear) const = 0;
};

// Scope relations of reports.
class PlatformAnnualScopeRules {
public:
    virtual ~PlatformAnnualScopeRules() = default;
    // Same portfolio, platform and year, equal account keys when both are set, a common listing.
    virtual bool overlaps(const base::JsonObject& scope, const base::JsonObject& other) const = 0;
    virtual bool sameControlScope(const base::JsonObject& scope,
                                  const base::JsonObject& other) const = 0;
    // Of a saved revision: active, controls no metric, its scope covers more than one listing.
    virtual bool canCorrectProperty(const base::JsonObject& revision) const = 0;
};

// Reads and hashes the stored bytes of documents.
class DocumentByteSource {
public:
    struct Inspection {
        bool ready = false;
        QString hash;
        std::int64_t byteCount = 0;
    };
    virtual ~DocumentByteSource() = default;
    // What is stored under the token; `ready` false when nothing readable is there.
    virtual Inspection inspect(const QString& token, const QString& expectedHash,
                               std::int64_t expectedByteCount) const = 0;
};

struct PlatformAnnualRules {
    std::shared_ptr<const PlatformAnnualPayloadReader> revisionReader;
    std::shared_ptr<const PlatformAnnualWritePolicy> policy;
    std::shared_ptr<const PlatformAnnualRecordCalculator> records;
    std::shared_ptr<const PlatformAnnualScopeRules> scopes;
};

}  // namespace corvel::data
