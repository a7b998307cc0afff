#pragma once

#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_data/tests/capture/fresh_workspace_fixture.h"
#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_domain/contracts/services/storage_capacity_probe.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace corvel::data::testing {

inline domain::Instant scopeInstant(const char* text) {
    return domain::Instant::parse(QString::fromLatin1(text)).value();
}

inline domain::DomainId scopeId(const char* text) {
    return domain::DomainId::parse(QString::fromLatin1(text)).value();
}

// A copy of a fresh schema-61 workspace file opened through the gateway (which bootstraps the
// active portfolio), with shortcuts for the scope repository's usual set-up.
class ScopeRepositoryTest : public FreshWorkspaceTest {
protected:
    static constexpr char correlationText[] = "01890a5d-ac96-774b-bcce-b302099a80c0";
    static constexpr char createdText[] = "2025-04-01T09:00:00.000Z";

    void SetUp() override {
        file = freshCopy();
        gateway = openTestWorkspace(file, sqlite::Synchronous::Off);
        portfolio = domain::DomainId::parse(
                        rows(db(), "SELECT id FROM portfolios WHERE is_active = 1").value(0))
                        .value();
    }

    void TearDown() override {
        if (gateway) {
            gateway->dispose();
        }
    }

    SqlPropertyScopeRepository& scopes() { return gateway->scopes(); }
    sqlite::Connection& db() { return gateway->database().connection(); }
    QStringList query(QByteArrayView sql) { return rows(db(), sql); }

    domain::CreatePropertyCommand createCommand(const QString& name, const char* at = createdText) {
        return domain::CreatePropertyCommand{
            .portfolioId = portfolio,
            .displayName = name,
            .currencyCode = QStringLiteral("EUR"),
            .timeZoneId = QStringLiteral("Europe/Lisbon"),
            .correlationId = scopeId(correlationText),
            .time = scopeInstant(at),
        };
    }

    domain::PropertyRecord listing(const QString& name, const char* at = createdText) {
        const auto created = scopes().createProperty(createCommand(name, at));
        if (!created.isSuccess()) {
            throw std::runtime_error("listing: " + created.failure().code().toStdString());
        }
        return created.value();
    }

    domain::PropertyGroupRecord group(const QString& name, int displayOrder = 0) {
        const auto created = scopes().createGroup(domain::CreatePropertyGroupCommand{
            portfolio, name, std::nullopt, displayOrder, scopeId(correlationText),
            scopeInstant(createdText)});
        if (!created.isSuccess()) {
            throw std::runtime_error("group: " + created.failure().code().toStdString());
        }
        return created.value();
    }

    void archive(const char* table, const domain::DomainId& id) {
        ok(db().run(QStringLiteral("UPDATE %1 SET archived_at = '2025-04-02T00:00:00.000Z' "
                                   "WHERE id = ?")
                        .arg(QLatin1String(table))
                        .toUtf8(),
                    id.text()));
    }

    // What `sqlite3 <file> .dump` prints: the whole database as a person sees it.
    QString dump() const {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {file, QStringLiteral(".dump")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            throw std::runtime_error("sqlite3 .dump failed");
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString file;
    std::unique_ptr<PortfolioDatabaseGateway> gateway;
    domain::DomainId portfolio = scopeId(correlationText);
};

}  // namespace corvel::data::testing
