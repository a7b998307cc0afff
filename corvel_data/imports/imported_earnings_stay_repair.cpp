#include "corvel_data/imports/import_startup_repairs.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_startup_repair_support.h"
#include "corvel_data/income/sql_income_repository.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/income/income_booking_metadata.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <utility>
#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::IncomeTransactionRecord;
using domain::LocalDate;
using domain::StayLifecycleKind;
using persistence_raise::need;

namespace {

constexpr char earningsProfile[] = "airbnb_earnings_us_en";
constexpr char rentalIncomeTreatment[] = "qualifying_rental_income";
constexpr char platformFeeTreatment[] = "platform_fee";

// A committed earnings row, as selected: every text as stored.
struct EarningsStayCandidate {
    QString rowId;
    QString portfolioId;
    QString propertyId;
    QString batchId;
    QString fingerprint;
    QString identity;
};

// Ends the repair from inside a candidate: the database itself failed.
struct EarningsStayRepairEnded {
    domain::PersistenceFailure failure;
};

std::vector<EarningsStayCandidate> earningsStayCandidates(sqlite::Connection& connection) {
    std::vector<EarningsStayCandidate> candidates;
    auto statement = need(connection.query(
        "SELECT r.id, b.portfolio_id, r.property_id, b.id, r.row_fingerprint, "
        "r.sanitized_row_identity FROM import_rows r JOIN import_batches b ON b.id = r.batch_id "
        "JOIN properties p ON p.id = r.property_id AND p.portfolio_id = b.portfolio_id AND "
        "p.archived_at IS NULL WHERE b.source_profile_id = ? AND b.commit_status = 'committed' "
        "AND b.rollback_status IN ('notRequested', 'eligible') AND r.status = 'committed' AND "
        "r.sanitized_row_identity LIKE 'r:%|ref:%|in:%|out:%' AND NOT EXISTS (SELECT 1 FROM "
        "income_transactions t JOIN income_record_extensions x ON x.income_transaction_id = t.id "
        "WHERE x.manual_entry_group_id = r.id AND t.stay_id IS NOT NULL) ORDER BY b.id, "
        "r.row_index",
        QString::fromLatin1(earningsProfile)));
    need(statement.forEach([&](const sqlite::Statement& row) {
        candidates.push_back({row.columnText(0), row.columnText(1), row.columnText(2),
                              row.columnText(3), row.columnText(4), row.columnText(5)});
    }));
    return candidates;
}

// The text after the prefix of the first part of the identity that begins with it.
std::optional<LocalDate> identityDate(const QString& identity, QLatin1StringView prefix) {
    for (const QString& part : identity.split(QLatin1Char('|'))) {
        if (part.startsWith(prefix)) {
            const auto date = LocalDate::parse(QStringView(part).mid(prefix.size()));
            if (!date) {
                return std::nullopt;
            }
            return *date;
        }
    }
    return std::nullopt;
}

// The stay period of another candidate's identity: the first "|in:…|out:…" pair, as text.
std::optional<std::pair<QString, QString>> identityPeriod(const QString& identity) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\|in:(\d{4}-\d{2}-\d{2})\|out:(\d{4}-\d{2}-\d{2}))"));
    const QRegularExpressionMatch match = pattern.match(identity);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::pair(match.captured(1), match.captured(2));
}

// An income the import wrote and nobody touched since, of this row and its dates.
bool untouchedImportedIncome(const IncomeTransactionRecord& income,
                             const EarningsStayCandidate& row, const LocalDate& checkIn,
                             const LocalDate& checkOut) {
    if (income.archivedAt || income.stayId ||
        income.reviewState != domain::ReviewState::confirmed || income.revision != 1 ||
        income.createdAt != income.updatedAt ||
        income.entryKind != domain::IncomeEntryKind::standard ||
        income.propertyId.text() != row.propertyId ||
        income.sourceKind != domain::RecordSourceKind::import ||
        income.importLinkKey != std::optional(row.batchId)) {
        return false;
    }
    if (income.treatmentId != QLatin1String(rentalIncomeTreatment) &&
        income.treatmentId != QLatin1String(platformFeeTreatment)) {
        return false;
    }
    if (income.bookingMetadata) {
        const auto& booked = *income.bookingMetadata;
        if ((booked.checkIn() && *booked.checkIn() != checkIn.text()) ||
            (booked.checkOut() && *booked.checkOut() != checkOut.text())) {
            return false;
        }
    }
    return true;
}

domain::PersistenceFailure earningsEndingOf(const domain::IncomeFailure& failure) {
    return failure.cause().value_or(persistence_failures::operationFailed());
}

// A refusal of the income repository costs only the candidate; a failure of the database ends
// the repair.
void endIfDatabaseFailed(const domain::IncomeFailure& failure) {
    if (failure.kind() == domain::IncomeFailureKind::persistence &&
        import_startup_repair::isEndingCode(failure.code())) {
        throw EarningsStayRepairEnded{earningsEndingOf(failure)};
    }
}

enum class EarningsStayStep { repaired, passed, unreadable };

class EarningsStayRepairRun {
public:
    EarningsStayRepairRun(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
                          const domain::Instant& now)
        : connection_(database.connection()),
          idGenerator_(idGenerator),
          income_(database, idGenerator),
          now_(now),
          today_(import_startup_repair::localDateText(now)) {}

    SqlIncomeRepository& income() { return income_; }

    EarningsStayStep repair(const EarningsStayCandidate& row,
                            const std::vector<EarningsStayCandidate>& candidates,
                            StartupRepairOutcome& outcome) {
        const auto portfolioId = DomainId::tryParse(row.portfolioId);
        const auto propertyId = DomainId::tryParse(row.propertyId);
        if (!portfolioId || !propertyId) {
            return EarningsStayStep::unreadable;
        }
        const auto checkIn = identityDate(row.identity, QLatin1StringView("in:"));
        const auto checkOut = identityDate(row.identity, QLatin1StringView("out:"));
        if (!checkIn || !checkOut || !checkIn->isBefore(*checkOut)) {
            return EarningsStayStep::passed;
        }
        const auto rowId = DomainId::tryParse(row.rowId);
        if (!rowId) {
            return EarningsStayStep::unreadable;
        }

        RepositoryWrite write = need(RepositoryWrite::begin(connection_));
        const auto detail = income_.incomeGroupDetail(*portfolioId, *rowId);
        if (!detail.isSuccess()) {
            endIfDatabaseFailed(detail.failure());
            return EarningsStayStep::unreadable;
        }
        if (!detail.value() || detail.value()->stay() || detail.value()->transactions().isEmpty()) {
            return EarningsStayStep::passed;
        }
        const QList<IncomeTransactionRecord>& incomes = detail.value()->transactions();
        const IncomeTransactionRecord* principal = nullptr;
        int principals = 0;
        for (const IncomeTransactionRecord& income : incomes) {
            if (!untouchedImportedIncome(income, row, *checkIn, *checkOut)) {
                return EarningsStayStep::passed;
            }
            if (income.sourceFingerprint == std::optional(row.fingerprint) &&
                income.treatmentId == QLatin1String(rentalIncomeTreatment)) {
                principal = &income;
                ++principals;
            }
        }
        if (principals != 1 || principal->amountMinor < 0) {
            return EarningsStayStep::passed;
        }
        if (principal->externalReference &&
            need(connection_.scalar<std::int64_t>(
                     "SELECT count(*) FROM stays s JOIN stay_record_extensions x ON x.stay_id = "
                     "s.id WHERE s.portfolio_id = ? AND s.property_id = ? AND s.archived_at IS "
                     "NULL AND x.external_reference = ?",
                     row.portfolioId, row.propertyId, *principal->externalReference))
                    .value_or(0) > 0) {
            return EarningsStayStep::passed;
        }
        if (!everyIncomeLive(row, incomes)) {
            return EarningsStayStep::passed;
        }

        const domain::EffectiveDatePeriod period(*checkIn, *checkOut);
        const auto stays = income_.staysForProperties(*portfolioId, {*propertyId}, period);
        if (!stays.isSuccess()) {
            endIfDatabaseFailed(stays.failure());
            return EarningsStayStep::unreadable;
        }
        const bool overlaps =
            occupied(stays.value()) || overlapsOtherCandidate(row, *checkIn, *checkOut, candidates);
        const StayLifecycleKind dateLifecycle =
            checkOut->text() > today_ ? StayLifecycleKind::booked : StayLifecycleKind::completed;

        auto booking = principal->bookingMetadata;
        if (!booking) {
            booking = domain::IncomeBookingMetadata::create(std::nullopt, checkIn->text(),
                                                            checkOut->text(), std::nullopt)
                          .value();
        }
        const domain::DomainId correlationId = idGenerator_.next();
        const auto committed = income_.commitStayBundle(domain::CommitStayBundleCommand{
            .stay =
                domain::StayInput{
                    .portfolioId = *portfolioId,
                    .bookingMetadata = booking,
                    .suggestedLifecycle = overlaps ? std::optional(dateLifecycle) : std::nullopt,
                    .propertyId = *propertyId,
                    .checkInDate = *checkIn,
                    .checkOutDate = *checkOut,
                    .accommodationAmountMinor = 0,
                    .currencyCode = principal->currencyCode,
                    .sourceKind = domain::RecordSourceKind::import,
                    .sourceKey = QStringLiteral("stay-") + row.fingerprint.left(16),
                    .sourceFingerprint = row.fingerprint,
                    .importLinkKey = row.batchId,
                    .reviewState = domain::ReviewState::confirmed,
                    .notes = std::nullopt,
                    .referenceLabel = std::nullopt,
                    .lifecycle = overlaps ? StayLifecycleKind::reviewRequired : dateLifecycle,
                    .manualSourceSubtype = std::nullopt,
                    .requestId = *rowId,
                    .manualEntryGroupId = *rowId,
                    .sourceLabel = std::nullopt,
                    .externalReference = principal->externalReference,
                },
            .nightlyValues = {},
            .incomeLines = {},
            .nightlyBreakdownState = domain::NightlyBreakdownState::incomplete,
            .activeNightlyVersion = std::nullopt,
            .auditCorrelationId = correlationId,
            .occurredAt = now_,
        });
        if (!committed.isSuccess()) {
            endIfDatabaseFailed(committed.failure());
            return EarningsStayStep::unreadable;
        }
        const domain::StayRecord& stay = committed.value().stay;

        for (const IncomeTransactionRecord& income : incomes) {
            need(connection_.run(
                "UPDATE income_transactions SET stay_id = ? WHERE id = ? AND portfolio_id = ? AND "
                "stay_id IS NULL",
                stay.id.text(), income.id.text(), row.portfolioId));
        }
        const DomainId linkId = idGenerator_.next();
        need(connection_.run(
            "INSERT INTO import_record_links (id, portfolio_id, batch_id, row_id, record_kind, "
            "record_id, authority_token_at_commit, idempotency_key, created_at, rolled_back_at) "
            "VALUES (?, ?, ?, ?, 'stay', ?, ?, ?, ?, NULL)",
            linkId.text(), row.portfolioId, row.batchId, row.rowId, stay.id.text(),
            canonicalInstant(stay.updatedAt), QStringLiteral("stay-repair-") + row.rowId,
            canonicalInstant(now_)));
        import_startup_repair::appendRepairAudit(
            connection_, idGenerator_, *portfolioId, now_,
            domain::AuditActionKind::stayBundleCommitted, QStringLiteral("stay"), stay.id,
            QStringLiteral("import_earnings_stay_repair"), QString::number(incomes.size()));
        need(write.commit());

        outcome.changes.append({QStringLiteral("stay"), *portfolioId, stay.id});
        for (const IncomeTransactionRecord& income : incomes) {
            outcome.changes.append({QStringLiteral("income"), *portfolioId, income.id});
        }
        outcome.changes.append({QStringLiteral("import_record_link"), *portfolioId, linkId});
        return EarningsStayStep::repaired;
    }

private:
    // Every income of the group has a live link of this row whose token is still its
    // update instant.
    bool everyIncomeLive(const EarningsStayCandidate& row,
                         const QList<IncomeTransactionRecord>& incomes) {
        QSet<QString> live;
        auto statement = need(connection_.query(
            "SELECT l.record_id FROM import_record_links l JOIN income_transactions t ON t.id = "
            "l.record_id WHERE l.row_id = ? AND l.batch_id = ? AND l.record_kind = 'income' AND "
            "l.rolled_back_at IS NULL AND l.authority_token_at_commit = t.updated_at",
            row.rowId, row.batchId));
        need(statement.forEach(
            [&live](const sqlite::Statement& link) { live.insert(link.columnText(0)); }));
        for (const IncomeTransactionRecord& income : incomes) {
            if (!live.contains(income.id.text())) {
                return false;
            }
        }
        return true;
    }

    static bool occupied(const QList<domain::StayRecord>& stays) {
        for (const domain::StayRecord& stay : stays) {
            if (!stay.archivedAt && stay.lifecycle != StayLifecycleKind::cancelled &&
                stay.lifecycle != StayLifecycleKind::noShow) {
                return true;
            }
        }
        return false;
    }

    // Every candidate counts, repaired or not: two imported stays of the same nights both wait
    // for the owner.
    static bool overlapsOtherCandidate(const EarningsStayCandidate& row, const LocalDate& checkIn,
                                       const LocalDate& checkOut,
                                       const std::vector<EarningsStayCandidate>& candidates) {
        for (const EarningsStayCandidate& other : candidates) {
            if (other.rowId == row.rowId || other.propertyId != row.propertyId) {
                continue;
            }
            const auto period = identityPeriod(other.identity);
            if (period && period->first < checkOut.text() && period->second > checkIn.text()) {
                return true;
            }
        }
        return false;
    }

    sqlite::Connection& connection_;
    domain::DomainIdGenerator& idGenerator_;
    SqlIncomeRepository income_;
    domain::Instant now_;
    QString today_;
};

}  // namespace

std::expected<StartupRepairOutcome, domain::PersistenceFailure>
ImportStartupRepairs::repairImportedEarningsStays(PortfolioDatabase& database,
                                                  domain::DomainIdGenerator& idGenerator,
                                                  const domain::Instant& now) {
    StartupRepairOutcome outcome;
    EarningsStayRepairRun run(database, idGenerator, now);
    std::vector<EarningsStayCandidate> candidates;
    try {
        candidates = earningsStayCandidates(database.connection());
    } catch (...) {
        if (auto ending = import_startup_repair::endingFailure(std::current_exception())) {
            return std::unexpected(*ending);
        }
    }

    for (const EarningsStayCandidate& candidate : candidates) {
        // Each candidate in a savepoint of its own (opened by the run): a refused or unreadable
        // one leaves nothing behind, and the ones repaired before it stay repaired.
        try {
            switch (run.repair(candidate, candidates, outcome)) {
                case EarningsStayStep::repaired:
                    ++outcome.repaired;
                    break;
                case EarningsStayStep::passed:
                    break;
                case EarningsStayStep::unreadable:
                    ++outcome.skipped;
                    break;
            }
        } catch (const EarningsStayRepairEnded& ended) {
            return std::unexpected(ended.failure);
        } catch (...) {
            if (auto ending = import_startup_repair::endingFailure(std::current_exception())) {
                return std::unexpected(*ending);
            }
            ++outcome.skipped;
        }
    }

    // Imported stays held in review only for an overlap that has gone get their lifecycle back.
    const auto reconciled = run.income().reconcileUnblockedImportedStayReviews(now);
    if (reconciled.endedBy) {
        return std::unexpected(earningsEndingOf(*reconciled.endedBy));
    }
    outcome.skipped += reconciled.skipped;
    for (const auto& stay : reconciled.repaired) {
        outcome.changes.append({QStringLiteral("stay"), stay.portfolioId, stay.stayId});
    }
    return outcome;
}

}  // namespace corvel::data
