#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"
#include "corvel_data/repositories/sql_portfolio_repository.h"
#include "corvel_data/tests/core_schema_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::Instant;

DomainId wholeTextId(const char* text) {
    return DomainId::parse(QString::fromLatin1(text)).value();
}

class WholeTextValidationTest : public testing::CoreSchemaTest {
protected:
    // Whether a settings save with one text field replaced is taken; a taken save is undone so
    // the next one starts from the fixture's version.
    bool settingsAccept(QString PortfolioSettings::*field, const QString& value) {
        const SqlPortfolioRepository repository(db);
        PortfolioSettings settings = repository.settings(wholeTextId(portfolioId)).value();
        settings.*field = value;
        settings.updatedAt = Instant::parse(QStringLiteral("2025-03-02T08:00:00Z")).value();
        const Instant expected = Instant::parse(QString::fromLatin1(createdAt)).value();
        const auto saved = repository.saveSettings(settings, expected);
        if (!saved.isSuccess()) {
            EXPECT_EQ(saved.failure(), persistence_failures::settingsInvalid());
            return false;
        }
        ok(db.run("UPDATE portfolio_settings SET updated_at = ?", createdAt));
        return true;
    }

    bool auditAccepts(const QString& entityType) {
        const QString id =
            QStringLiteral("01890a5d-ac96-774b-bcce-b302099a86%1").arg(next_++, 2, 10, QChar(u'0'));
        const domain::AuditEvent event(
            wholeTextId(id.toLatin1().constData()), wholeTextId(portfolioId),
            Instant::parse(QString::fromLatin1(createdAt)).value(), domain::AuditActorKind::user,
            domain::AuditActionKind::settingsUpdated, entityType, wholeTextId(portfolioId),
            wholeTextId(portfolioId),
            domain::SafeAuditMetadata::tryCreate({{"operation", "save"}}).value());
        const auto appended = SqlAuditEventRepository(db).append(event);
        if (!appended.isSuccess()) {
            EXPECT_EQ(appended.failure(), persistence_failures::auditEventInvalid());
        }
        return appended.isSuccess();
    }

private:
    int next_ = 0;
};

// A pattern that took a leading match would let a line break into stored codes and names.
TEST_F(WholeTextValidationTest, ATrailingLineBreakIsRefused) {
    struct Case {
        const char* name;
        QString valid;
        std::function<bool(const QString&)> accepts;
    };
    const auto setting = [this](QString PortfolioSettings::*field) {
        return [this, field](const QString& value) { return settingsAccept(field, value); };
    };
    const QList<Case> cases = {
        {"region", QStringLiteral("GB"), setting(&PortfolioSettings::regionCode)},
        {"currency", QStringLiteral("GBP"), setting(&PortfolioSettings::currencyCode)},
        {"locale", QStringLiteral("en-GB"), setting(&PortfolioSettings::localeTag)},
        {"audit entity type", QStringLiteral("saved_comparison"),
         [this](const QString& value) { return auditAccepts(value); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.accepts(c.valid));
        EXPECT_FALSE(c.accepts(c.valid + u'\n'));
        EXPECT_FALSE(c.accepts(c.valid + QStringLiteral("\r\n")));
    }
    EXPECT_EQ(rows(db, "SELECT region_code, currency_code, locale_tag FROM portfolio_settings"),
              QStringList{"GB|GBP|en-GB"});
}

}  // namespace
}  // namespace corvel::data
