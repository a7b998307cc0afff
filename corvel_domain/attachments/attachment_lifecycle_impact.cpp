#include "corvel_domain/attachments/attachment_lifecycle_impact.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <algorithm>

namespace corvel::domain {
namespace {

QList<DomainId> sorted(QList<DomainId> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

base::JsonArray idArray(const QList<DomainId>& ids) {
    base::JsonArray array;
    for (const DomainId& id : ids) {
        array.append(id.text());
    }
    return array;
}

}  // namespace

AttachmentLifecycleImpact::AttachmentLifecycleImpact(
    DomainId attachmentId, qint64 attachmentVersion, std::optional<DomainId> currentRevisionId,
    AttachmentStorageLifecycle storageLifecycle, QList<DomainId> activeLinkIds,
    QList<DomainId> confirmationIds, QList<DomainId> activeHoldIds, bool byteDeletionEligible)
    : attachmentId_(std::move(attachmentId)),
      attachmentVersion_(attachmentVersion),
      currentRevisionId_(std::move(currentRevisionId)),
      storageLifecycle_(storageLifecycle),
      activeLinkIds_(sorted(std::move(activeLinkIds))),
      confirmationIds_(sorted(std::move(confirmationIds))),
      activeHoldIds_(sorted(std::move(activeHoldIds))),
      byteDeletionEligible_(byteDeletionEligible) {
    const base::JsonObject content{
        {"attachment_id", attachmentId_.text()},
        {"attachment_version", attachmentVersion_},
        {"current_revision_id",
         currentRevisionId_ ? base::JsonValue(currentRevisionId_->text()) : base::JsonValue()},
        {"storage_lifecycle", base::enumText(storageLifecycle_)},
        {"active_link_ids", idArray(activeLinkIds_)},
        {"confirmation_ids", idArray(confirmationIds_)},
        {"active_hold_ids", idArray(activeHoldIds_)},
        {"byte_deletion_eligible", byteDeletionEligible_},
    };
    fingerprint_ = base::Sha256::hexDigest(base::writeCompactJson(content));
}

}  // namespace corvel::domain
