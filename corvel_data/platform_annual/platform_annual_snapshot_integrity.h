#pragma once

#include <QString>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}
class PlatformAnnualPayloadReader;
class PlatformAnnualScopeRules;

// Proves that the annual report rows of a snapshot form a valid history: each revision follows
// from its predecessor, every cited document is retained, finalized and unchanged, nothing is
// orphaned and no two active reports control the same figure. Reads only. Any violation, and
// any failure to read or decode, is the format error
// "platform_annual_snapshot_relationship_invalid", which does not say which rule failed.
std::expected<void, QString> requirePlatformAnnualSnapshotIntegrity(
    sqlite::Connection& connection, const PlatformAnnualPayloadReader& reader,
    const PlatformAnnualScopeRules& scopes);

}  // namespace corvel::data
