#include "corvel_data/imports/import_startup_repairs.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_startup_repair_support.h"
#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/persistence/repository_write.h"
#include "corvel_data/sqlite/connection.h"

#include <vector>

namespace corvel::data {

using domain::DomainId;
using persistence_raise::need;

namespace {

// The conditions both kinds share: an untouched, pending record of a committed, not rolled back
// 1.1.0 reservations batch, linked through a live link to a committed row that is not a
// cancellation. `t` is the record, `x` its extension.
constexpr char legacyReviewConditions[] =
    " JOIN import_record_links l ON l.record_id = t.id AND l.portfolio_id = t.portfolio_id AND "
    "l.rolled_back_at IS NULL JOIN import_rows r ON r.id = l.row_id AND r.batch_id = l.batch_id "
    "JOIN import_batches b ON b.id = l.batch_id AND b.portfolio_id = t.portfolio_id WHERE "
    "x.portfolio_id = t.portfolio_id AND x.authority_revision = 1 AND r.status = 'committed' AND "
    "r.sanitized_row_identity NOT LIKE '%|kind:c%' AND b.source_profile_id = "
    "'airbnb_reservations_us_en' AND b.source_profile_version = '1.1.0' AND b.commit_status = "
    "'committed' AND b.rollback_status IN ('notRequested', 'eligible') AND t.source_kind = "
    "'import' AND t.import_link_key = b.id AND t.source_fingerprint = r.row_fingerprint AND "
    "t.review_state = 'pending' AND t.archived_at IS NULL AND t.updated_at = t.created_at AND "
    "t.updated_at = l.authority_token_at_commit";

struct LegacyReviewCandidate {
    QString id;
    QString portfolioId;
    // Stays only.
    QString propertyId;
    QString checkIn;
    QString checkOut;
    QString lifecycle;
};

std::vector<LegacyReviewCandidate> legacyIncomeCandidates(sqlite::Connection& connection) {
    std::vector<LegacyReviewCandidate> candidates;
    auto statement = need(connection.query(
        QByteArray("SELECT t.id, t.portfolio_id FROM income_transactions t JOIN "
                   "income_record_extensions x ON x.income_transaction_id = t.id") +
        legacyReviewConditions + " AND l.record_kind = 'income' ORDER BY t.rowid"));
    need(statement.forEach([&](const sqlite::Statement& row) {
        candidates.push_back({row.columnText(0), row.columnText(1), {}, {}, {}, {}});
    }));
    return candidates;
}

std::vector<LegacyReviewCandidate> legacyStayCandidates(sqlite::Connection& connection) {
    std::vector<LegacyReviewCandidate> candidates;
    auto statement = need(connection.query(
        QByteArray("SELECT t.id, t.portfolio_id, t.property_id, t.check_in_date, "
                   "t.check_out_date, x.lifecycle_state FROM stays t JOIN stay_record_extensions "
                   "x ON x.stay_id = t.id") +
        legacyReviewConditions +
        " AND l.record_kind = 'stay' AND x.lifecycle_state IN ('review_required', 'booked') "
        "ORDER BY t.rowid"));
    need(statement.forEach([&](const sqlite::Statement& row) {
        candidates.push_back({row.columnText(0), row.columnText(1), row.columnText(2),
                              row.columnText(3), row.columnText(4), row.columnText(5)});
    }));
    return candidates;
}

// Another unarchived stay of the listing that still occupies some of the nights.
bool overlapsOccupyingStay(sqlite::Connection& connection, const LegacyReviewCandidate& stay) {
    const auto found = need(connection.scalar<std::int64_t>(
        "SELECT count(*) FROM stays s JOIN stay_record_extensions x ON x.stay_id = s.id WHERE "
        "s.portfolio_id = ? AND s.property_id = ? AND s.id <> ? AND s.archived_at IS NULL AND "
        "x.lifecycle_state NOT IN ('cancelled', 'no_show') AND s.check_in_date < ? AND "
        "s.check_out_date > ?",
        stay.portfolioId, stay.propertyId, stay.id, stay.checkOut, stay.checkIn));
    return found.value_or(0) > 0;
}

enum class LegacyReviewStep { confirmed, leftInReview, unreadable };

}  // namespace

std::expected<StartupRepairOutcome, domain::PersistenceFailure>
ImportStartupRepairs::repairLegacyReservationImportReview(PortfolioDatabase& database,
                                                          domain::DomainIdGenerator& idGenerator,
                                                          const domain::Instant& now) {
    sqlite::Connection& connection = database.connection();
    const QString today = import_startup_repair::localDateText(now);
    StartupRepairOutcome outcome;

    std::vector<LegacyReviewCandidate> incomes;
    std::vector<LegacyReviewCandidate> stays;
    try {
        incomes = legacyIncomeCandidates(connection);
        stays = legacyStayCandidates(connection);
    } catch (...) {
        // Without its candidates a repair can only fail or do nothing: a refused selection
        // (nothing a later open could change) leaves the file as it is.
        if (auto ending = import_startup_repair::endingFailure(std::current_exception())) {
            return std::unexpected(*ending);
        }
        return outcome;
    }

    const auto repairOne = [&](const LegacyReviewCandidate& candidate, bool isStay) {
        const auto recordId = DomainId::tryParse(candidate.id);
        const auto portfolioId = DomainId::tryParse(candidate.portfolioId);
        if (!recordId || !portfolioId) {
            return LegacyReviewStep::unreadable;
        }
        std::optional<QString> lifecycle;
        if (isStay && candidate.lifecycle == QLatin1String("review_required")) {
            // A stay that shares nights with another occupying stay needs the owner: it stays
            // in review. Otherwise the stay is over or still ahead, as its dates say today.
            if (overlapsOccupyingStay(connection, candidate)) {
                return LegacyReviewStep::leftInReview;
            }
            lifecycle = candidate.checkOut <= today ? QStringLiteral("completed")
                                                    : QStringLiteral("booked");
        }
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        if (isStay) {
            need(connection.run(
                "UPDATE stays SET review_state = 'confirmed' WHERE id = ? AND portfolio_id = ?",
                candidate.id, candidate.portfolioId));
            if (lifecycle) {
                need(
                    connection.run("UPDATE stay_record_extensions SET lifecycle_state = ? WHERE "
                                   "stay_id = ? AND portfolio_id = ?",
                                   *lifecycle, candidate.id, candidate.portfolioId));
            }
        } else {
            need(
                connection.run("UPDATE income_transactions SET review_state = 'confirmed' WHERE "
                               "id = ? AND portfolio_id = ?",
                               candidate.id, candidate.portfolioId));
        }
        import_startup_repair::appendRepairAudit(
            connection, idGenerator, *portfolioId, now,
            isStay ? domain::AuditActionKind::stayBundleCommitted
                   : domain::AuditActionKind::incomeCreated,
            isStay ? QStringLiteral("stay") : QStringLiteral("income_transaction"), *recordId,
            QStringLiteral("legacy_import_review_repair"), QStringLiteral("1"));
        need(write.commit());
        outcome.changes.append(StartupRepairChange{
            isStay ? QStringLiteral("stay") : QStringLiteral("income"), *portfolioId, *recordId});
        return LegacyReviewStep::confirmed;
    };

    for (const bool isStay : {false, true}) {
        for (const LegacyReviewCandidate& candidate : isStay ? stays : incomes) {
            try {
                switch (repairOne(candidate, isStay)) {
                    case LegacyReviewStep::confirmed:
                        ++outcome.repaired;
                        break;
                    case LegacyReviewStep::leftInReview:
                        break;
                    case LegacyReviewStep::unreadable:
                        ++outcome.skipped;
                        break;
                }
            } catch (...) {
                if (auto ending = import_startup_repair::endingFailure(std::current_exception())) {
                    return std::unexpected(*ending);
                }
                ++outcome.skipped;
            }
        }
    }
    return outcome;
}

}  // namespace corvel::data
