#pragma once

#include "corvel_base/json/json.h"
#include "corvel_workflows/sync_group/group_identity.h"

#include <QString>

#include <cstdint>
#include <expected>

namespace corvel::workflows {

// A dataset commit certificate that the group's configuration committed.
struct VerifiedDatasetCommit {
    // {"replacement", "signature", "commit"}, as verified.
    base::JsonObject certificate;
    // The certificate's "replacement" record.
    base::JsonObject replacement;
    // The origin of the replacement's issuer, an active member of the configuration.
    QString origin;
    // The epoch of the configuration that committed it.
    std::uint64_t epoch = 0;
};

// Checks dataset certificates and proposals against the roster of a group
// identity. Refusals carry the verifier's codes ("dataset_unknown_configuration",
// "dataset_commit_scope", "dataset_proposal_unauthorized", "dataset_no_quorum",
// "membership_changed", ...).
class DatasetCommitVerifier {
public:
    virtual ~DatasetCommitVerifier() = default;

    virtual std::expected<VerifiedDatasetCommit, GroupFailure> verify(
        const base::JsonObject& certificate) = 0;
    // A proposal {"replacement", "signature", "baseline_sha256", "baseline"} signed
    // by its issuer; answers the issuer's origin.
    virtual std::expected<QString, GroupFailure> verifyProposal(
        const base::JsonObject& proposal) = 0;
};

}  // namespace corvel::workflows
