#pragma once

#include "corvel_data/configuration_history/sql_configuration_history_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/configuration_history_models/configuration_mutation_context.h"

#include <QString>

namespace corvel::data::testing {

// A fresh workspace opened through the gateway, with the configuration history repository and
// change contexts of the active portfolio.
class ConfigurationHistoryTest : public ScopeRepositoryTest {
protected:
    static constexpr char changedText[] = "2024-05-01T12:00:00.000Z";

    SqlConfigurationHistoryRepository& history() { return gateway->configurationHistory(); }

    domain::ConfigurationMutationContext context(const char* at = changedText) {
        return domain::ConfigurationMutationContext(portfolio, gateway->idGenerator().next(),
                                                    scopeInstant(at));
    }

    // The number of rows of a query's single count column.
    int count(QByteArrayView sql) { return query(sql).value(0).toInt(); }
};

}  // namespace corvel::data::testing
