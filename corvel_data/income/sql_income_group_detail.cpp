#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_group_detail_read.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/sql_income_repository.h"

namespace corvel::data {

SqlIncomeRepository::Result<std::optional<domain::IncomeGroupDetailRecord>>
SqlIncomeRepository::incomeGroupDetail(const domain::DomainId& portfolioId,
                                       const domain::DomainId& groupId) {
    using Value = std::optional<domain::IncomeGroupDetailRecord>;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        sqlite::Connection& connection = database_->connection();
        return income_repository::inSnapshot<Value>(
            connection, [&]() -> income_repository::Step<Value> {
                return income_repository::incomeGroupDetail(connection, portfolioId, groupId);
            });
    });
}

}  // namespace corvel::data
