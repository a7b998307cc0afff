#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/imports/import_enums.h"

#include <QString>

#include <optional>

namespace corvel::data {
namespace sqlite {
class Connection;
}

namespace import_authority {

// What an import record looks like now: its authority token, the updated_at text of a stay or an
// income, the authority revision, ":" and the updated_at text of an expense (the forms the link
// trigger compares).
struct AuthoritativeRecordSnapshot {
    QString token;
};

// The record when it is an unarchived import record of the batch in the portfolio; nothing when
// it is missing, archived, of another batch or not imported. Raises database errors.
std::optional<AuthoritativeRecordSnapshot> authoritativeRecord(sqlite::Connection& connection,
                                                               const domain::DomainId& portfolioId,
                                                               const domain::DomainId& batchId,
                                                               domain::ImportCreatedRecordKind kind,
                                                               const domain::DomainId& recordId);

// The table that holds records of the kind.
const char* recordTable(domain::ImportCreatedRecordKind kind);

}  // namespace import_authority
}  // namespace corvel::data
