#pragma once

// The whole-group read behind the income group detail, edits and lifecycle changes of
// SqlIncomeRepository; not for other callers.

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/income/income_group_detail_record.h"

#include <QString>

#include <optional>

namespace corvel::data::sqlite {
class Connection;
}

namespace corvel::data::income_repository {

// Every income and the stay of the portfolio whose extension rows carry the group id, with the
// stay's nightly versions, the adjustments of the group's standard incomes, the records that
// point at the group and its audit trail; none when the group has neither income nor stay.
// Only reads; run it inside a transaction so every part comes from one snapshot. Two stays in
// one group, or an adjustment without its audit correlation id, is corrupt metadata.
std::optional<domain::IncomeGroupDetailRecord> incomeGroupDetail(
    sqlite::Connection& connection, const domain::DomainId& portfolioId,
    const domain::DomainId& groupId);

// A stored adjustment of `original` with its nightly values, by night then id. One without the
// correlation id of its write cannot be told apart from damaged metadata (corrupt).
domain::IncomeAdjustmentBundleRecord adjustmentBundle(
    sqlite::Connection& connection, const domain::IncomeTransactionRecord& original,
    const domain::IncomeTransactionRecord& adjustment, bool replayed);

// Lower-case hex SHA-256 over the group's members (revisions, updated and archived instants,
// the stay's nightly state and version) and its linked records: any write to a member, a new
// adjustment or a new or removed link changes it.
QString incomeSourceRevision(const domain::IncomeGroupDetailRecord& detail);

}  // namespace corvel::data::income_repository
