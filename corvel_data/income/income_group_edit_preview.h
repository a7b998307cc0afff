#pragma once

// The check behind an income group edit of SqlIncomeRepository, run by the preview and again by
// the commit inside its own transaction; not for other callers.

#include "corvel_domain/income/income_group_edit.h"
#include "corvel_domain/income/stay_record.h"

#include <optional>

namespace corvel::data::sqlite {
class Connection;
}

namespace corvel::data::income_repository {

// The proposal checked against the stored group and the rest of the portfolio: its blocking
// codes (distinct, in the order found), impact, the overlap holds it releases and its
// fingerprint. None when the group has neither income nor stay. Only reads; run it inside a
// transaction. Throws when the proposal holds no date at all, when the peer stays cannot be
// read ("stay_review_peers_unavailable") and on corrupt stored data.
std::optional<domain::IncomeGroupEditPreview> buildEditPreview(
    sqlite::Connection& connection, const domain::PreviewIncomeGroupEditCommand& command);

// The lifecycle an imported stay held in review returns to once nothing overlaps it: what its
// own audit trail or import row says (booked or completed), only while nobody has changed it
// (revision 1, imported, confirmed). None otherwise.
std::optional<domain::StayLifecycleKind> overlapRestoreLifecycle(sqlite::Connection& connection,
                                                                 const domain::StayRecord& stay);

}  // namespace corvel::data::income_repository
