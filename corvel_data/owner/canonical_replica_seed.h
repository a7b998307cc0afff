#pragma once

namespace corvel::data {

class PortfolioDatabase;

// The rows a brand-new workspace starts from when it is first copied from the phone. initialize
// runs once on the freshly created seed file: in one transaction it requires every table but
// "schema_metadata" and "migration_history" to be empty (else the sync failure
// "replica_seed_database_not_empty") and inserts the seed's rows. Failures are thrown.
class CanonicalReplicaSeed {
public:
    virtual ~CanonicalReplicaSeed() = default;
    virtual void initialize(PortfolioDatabase& database) const = 0;
};

}  // namespace corvel::data
