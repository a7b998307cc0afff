#pragma once

#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/platform_annual/platform_annual_rules.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {

class PortfolioPersistenceGateway;

// A document cited by a report: attachment, attachment revision and the fingerprint of its
// stored bytes.
struct PlatformAnnualCitedSource {
    QString attachmentId;
    QString revisionId;
    QString fingerprint;
};

// Every saved state of every platform annual report, as an append-only chain of revisions with
// the statement documents each one cites; the only writer of those rows. Gathers the facts a
// write needs and persists exactly what the write policy accepted. A save runs as one unit in
// the caller's transaction (a savepoint) or as a transaction of its own.
class SqlPlatformAnnualRepository {
public:
    // Receives the name of a table whose committed rows changed.
    using TableNotifier = std::function<void(const QString& table)>;

    SqlPlatformAnnualRepository(PortfolioPersistenceGateway& gateway,
                                std::shared_ptr<const DocumentByteSource> bytes,
                                domain::DomainIdGenerator& holdIds, PlatformAnnualRules rules,
                                TableNotifier notifier = {});

    // Every revision of the portfolio by report id, then revision, as the reader decodes it.
    std::expected<QList<base::JsonObject>, PersistenceError> history(
        const QString& portfolioId) const;
    // The newest revision of each report, by report id.
    std::expected<QList<base::JsonObject>, PersistenceError> latest(
        const QString& portfolioId) const;
    // Never fails: every failure is a rejection, and a rejected save leaves nothing behind.
    PlatformAnnualWriteDecision save(const PlatformAnnualWriteRequest& request,
                                     const domain::Instant& savedAt);
    std::expected<base::JsonObject, PersistenceError> compare(const base::JsonObject& report);
    // The cited document is still there, intact and saved (a staged one does not count).
    bool verifyRetainedSource(const QString& portfolioId,
                              const PlatformAnnualCitedSource& source) const;
    void notifyCommitted() const;

    static QList<PlatformAnnualCitedSource> sourcesOf(const base::JsonObject& report);

    PortfolioPersistenceGateway& gateway() const { return *gateway_; }
    const PlatformAnnualRules& rules() const { return rules_; }

private:
    bool verifySource(const QString& portfolioId, const PlatformAnnualCitedSource& source,
                      bool allowStaged) const;

    PortfolioPersistenceGateway* gateway_;
    std::shared_ptr<const DocumentByteSource> bytes_;
    domain::DomainIdGenerator* holdIds_;
    PlatformAnnualRules rules_;
    TableNotifier notifier_;
};

}  // namespace corvel::data
