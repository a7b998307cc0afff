#include "corvel_data/database/portfolio_database_gateway.h"

#include "corvel_base/json/json.h"
#include "corvel_data/database/built_in_expense_category_seed.h"
#include "corvel_data/database/migration_history_verification.h"
#include "corvel_data/database/migration_object_verification.h"
#include "corvel_data/persistence/canonical_instant.h"

#include <QStringList>

namespace corvel::data {

namespace {

using Step = std::expected<void, PersistenceError>;

std::unexpected<PersistenceError> corrupt(const char* code) {
    return std::unexpected(PersistenceError(CorruptPortfolioMetadata(QString::fromLatin1(code))));
}

std::unexpected<PersistenceError> failed(sqlite::SqliteError error) {
    return std::unexpected(PersistenceError(std::move(error)));
}

Step verifySchema(PortfolioDatabase& database) {
    auto& connection = database.connection();
    if (auto metadata = verifyPortfolioSchemaMetadata(connection); !metadata) {
        return metadata;
    }
    if (auto history = verifyPortfolioMigrationHistory(connection); !history) {
        return history;
    }
    return verifyPortfolioMigrationObjects(connection,
                                           database.migration().recurringConfirmationTriggerSql());
}

Step seedBuiltInExpenseCategories(sqlite::Connection& connection,
                                  domain::DomainIdGenerator& idGenerator,
                                  const QString& portfolioId, const QString& now) {
    for (const BuiltInExpenseCategorySeed& seed : builtInExpenseCategorySeeds()) {
        auto existing = connection.scalar<std::int64_t>(
            "SELECT count(*) AS count FROM expense_categories WHERE portfolio_id = ? AND "
            "built_in_key = ?",
            portfolioId, seed.key());
        if (!existing) {
            return failed(std::move(existing.error()));
        }
        if (existing->value_or(0) != 0) {
            continue;
        }
        auto inserted = connection.run(
            "INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
            "display_name, display_order, receipt_expectation, allowed_treatments_json, "
            "created_at, updated_at, archived_at) VALUES (?, ?, 'builtIn', ?, ?, ?, ?, ?, ?, ?, "
            "NULL)",
            idGenerator.next().text(), portfolioId, seed.key(), seed.displayName(),
            seed.displayOrder(), base::enumText(seed.receiptExpectation),
            seed.allowedTreatmentsJson(), now, now);
        if (!inserted) {
            return failed(std::move(inserted.error()));
        }
    }
    return {};
}

Step bootstrap(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator) {
    auto& connection = database.connection();
    auto statement = connection.query("SELECT id FROM portfolios WHERE is_active = 1");
    if (!statement) {
        return failed(std::move(statement.error()));
    }
    QStringList active;
    auto read = statement->forEach(
        [&active](const sqlite::Statement& row) { active << row.columnText(0); });
    if (!read) {
        return failed(std::move(read.error()));
    }
    if (active.size() > 1) {
        return corrupt("active_portfolio_cardinality");
    }
    const QString now = canonicalInstant(database.now());
    QString portfolioId;
    if (active.isEmpty()) {
        portfolioId = idGenerator.next().text();
        const QString auditEventId = idGenerator.next().text();
        const QString correlationId = idGenerator.next().text();
        auto portfolio = connection.run(
            "INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
            "archived_at) VALUES (?, 'My Portfolio', 1, ?, ?, NULL)",
            portfolioId, now, now);
        if (!portfolio) {
            return failed(std::move(portfolio.error()));
        }
        auto settings = connection.run(
            "INSERT INTO portfolio_settings (portfolio_id, region_code, currency_code, "
            "locale_tag, default_time_zone_id, first_day_of_week, default_date_range_preset_id, "
            "theme_preference_id, backup_reminder_enabled, default_saved_comparison_id, "
            "created_at, updated_at) VALUES (?, 'US', 'USD', 'en-US', 'America/Chicago', 7, "
            "'year_to_date', 'system', 1, NULL, ?, ?)",
            portfolioId, now, now);
        if (!settings) {
            return failed(std::move(settings.error()));
        }
        const base::JsonObject metadata{
            {QStringLiteral("schema_version"),
             base::JsonValue(QString::number(portfolioSchemaVersion))},
            {QStringLiteral("source_kind"), base::JsonValue(QStringLiteral("bootstrap"))},
        };
        auto audit = connection.run(
            "INSERT INTO audit_events (id, portfolio_id, occurred_at, actor_kind, action_kind, "
            "entity_type, entity_id, correlation_id, metadata_json) VALUES (?, ?, ?, "
            "'application', 'portfolioCreated', 'portfolio', ?, ?, ?)",
            auditEventId, portfolioId, now, portfolioId, correlationId,
            sqlite::Utf8Text{base::writeCompactJson(base::JsonValue(metadata))});
        if (!audit) {
            return failed(std::move(audit.error()));
        }
    } else {
        portfolioId = active.first();
    }
    return seedBuiltInExpenseCategories(connection, idGenerator, portfolioId, now);
}

Step verifyForeignKeys(sqlite::Connection& connection) {
    auto statement = connection.prepare("PRAGMA foreign_key_check");
    if (!statement) {
        return failed(std::move(statement.error()));
    }
    auto stepped = statement->step();
    if (!stepped) {
        return failed(std::move(stepped.error()));
    }
    if (*stepped == sqlite::StepResult::Row) {
        return corrupt("foreign_key_check");
    }
    return {};
}

// Bootstrap, repairs and the foreign-key check share one transaction, so a file refused by the
// check keeps none of what the open would have written into it.
Step prepareWorkspace(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
                      PortfolioStartupRepairs* repairs) {
    auto transaction = database.connection().beginTransaction(sqlite::TransactionKind::Immediate);
    if (!transaction) {
        return failed(std::move(transaction.error()));
    }
    if (auto bootstrapped = bootstrap(database, idGenerator); !bootstrapped) {
        return bootstrapped;
    }
    if (repairs != nullptr) {
        auto reviewed =
            repairs->repairLegacyReservationImportReview(database, idGenerator, database.now());
        if (!reviewed) {
            return std::unexpected(reviewed.error());
        }
        auto stays = repairs->repairImportedEarningsStays(database, idGenerator, database.now());
        if (!stays) {
            return std::unexpected(stays.error());
        }
    }
    if (auto checked = verifyForeignKeys(database.connection()); !checked) {
        return checked;
    }
    if (auto committed = transaction->commit(); !committed) {
        return failed(std::move(committed.error()));
    }
    return {};
}

Step openDatabase(PortfolioDatabase& database, domain::DomainIdGenerator& idGenerator,
                  PortfolioStartupRepairs* repairs) {
    if (auto opened = database.ensureOpen(); !opened) {
        return opened;
    }
    auto first = database.connection().scalar<std::int64_t>("SELECT 1");
    if (!first) {
        return failed(std::move(first.error()));
    }
    if (auto verified = verifySchema(database); !verified) {
        return verified;
    }
    return prepareWorkspace(database, idGenerator, repairs);
}

PortfolioDatabaseOpenFailed openFailed(const domain::PersistenceFailure& failure) {
    return PortfolioDatabaseOpenFailed{failure};
}

}  // namespace

std::expected<void, PersistenceError> verifyPortfolioSchemaMetadata(
    sqlite::Connection& connection) {
    auto statement = connection.query(
        "SELECT singleton_id, schema_version, contract_version, migration_checksum FROM "
        "schema_metadata");
    if (!statement) {
        return failed(std::move(statement.error()));
    }
    int rows = 0;
    bool contentValid = false;
    const QString expectedChecksum = attachmentMetadataConstraintsMigrationChecksum();
    auto read = statement->forEach([&](const sqlite::Statement& row) {
        ++rows;
        contentValid =
            row.columnType(0) == sqlite::ColumnType::Integer && row.columnInt64(0) == 1 &&
            row.columnType(1) == sqlite::ColumnType::Integer &&
            row.columnInt64(1) == portfolioSchemaVersion &&
            row.columnType(2) == sqlite::ColumnType::Text &&
            row.columnText(2) == QLatin1String(portfolioContractVersion) &&
            row.columnType(3) == sqlite::ColumnType::Text && row.columnText(3) == expectedChecksum;
    });
    if (!read) {
        return failed(std::move(read.error()));
    }
    if (rows != 1) {
        return corrupt("metadata_cardinality");
    }
    if (!contentValid) {
        return corrupt("metadata_content");
    }
    return {};
}

PortfolioDatabaseGateway::PortfolioDatabaseGateway(
    std::unique_ptr<PortfolioDatabase> database,
    std::shared_ptr<domain::DomainIdGenerator> idGenerator)
    : database_(std::move(database)),
      idGenerator_(std::move(idGenerator)),
      portfolios_(database_->connection()),
      auditEvents_(database_->connection()),
      scopes_(database_->connection(), *idGenerator_),
      propertyUse_(database_->connection(), *idGenerator_),
      expenses_(database_->connection(), *idGenerator_),
      income_(*database_, *idGenerator_),
      configurationHistory_(*database_, *idGenerator_),
      documents_(*database_, *idGenerator_),
      lifecycle_(database_->connection(), *idGenerator_),
      analysisConfiguration_(*database_),
      queries_(*database_) {}

PortfolioDatabaseOpenResult PortfolioDatabaseGateway::open(
    PortfolioDatabaseOpenArguments arguments) {
    try {
        if (!arguments.connectionFactory || !arguments.idGenerator ||
            !arguments.migrationStrategy || !arguments.capacityProbe) {
            return openFailed(persistence_failures::internalFailure());
        }
        // Nothing is opened on a volume that is nearly full: the bootstrap and the write-ahead
        // log need room, and a half-written open helps no one.
        if (!arguments.capacityProbe->hasCapacityForDatabaseOpen()) {
            return openFailed(persistence_failures::capacityLow());
        }
        auto connection = arguments.connectionFactory();
        if (!connection) {
            return openFailed(classifyPersistenceFailure(connection.error()));
        }
        auto database = std::make_unique<PortfolioDatabase>(
            std::move(*connection), std::move(arguments.migrationStrategy),
            std::move(arguments.clock), std::move(arguments.migrationBoundaryObserver));
        Step opened;
        try {
            opened =
                openDatabase(*database, *arguments.idGenerator, arguments.startupRepairs.get());
        } catch (...) {
            database->close();
            return openFailed(classifyPersistenceFailure(std::current_exception()));
        }
        if (!opened) {
            database->close();
            return openFailed(classifyPersistenceFailure(opened.error()));
        }
        return PortfolioDatabaseReady{std::unique_ptr<PortfolioDatabaseGateway>(
            new PortfolioDatabaseGateway(std::move(database), std::move(arguments.idGenerator)))};
    } catch (...) {
        return openFailed(classifyPersistenceFailure(std::current_exception()));
    }
}

std::expected<void, PersistenceError> PortfolioDatabaseGateway::runInTransaction(
    const std::function<std::expected<void, PersistenceError>()>& body) {
    // Immediate: a write lock held elsewhere shows up at once as busy, before any work ran.
    auto transaction = database_->connection().beginTransaction(sqlite::TransactionKind::Immediate);
    if (!transaction) {
        return failed(std::move(transaction.error()));
    }
    if (auto done = body(); !done) {
        (void)transaction->rollback();
        return done;
    }
    if (auto committed = transaction->commit(); !committed) {
        (void)transaction->rollback();
        return failed(std::move(committed.error()));
    }
    return {};
}

}  // namespace corvel::data
