#pragma once

#include "corvel_domain/attachments/attachment_enums.h"
#include "corvel_domain/core/domain_id.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {

// What deleting or archiving an attachment touches. The fingerprint lets a delete confirmed
// against this impact detect that the attachment changed in between.
class AttachmentLifecycleImpact {
public:
    // The id lists are kept sorted so that equal states give equal fingerprints.
    AttachmentLifecycleImpact(DomainId attachmentId, qint64 attachmentVersion,
                              std::optional<DomainId> currentRevisionId,
                              AttachmentStorageLifecycle storageLifecycle,
                              QList<DomainId> activeLinkIds, QList<DomainId> confirmationIds,
                              QList<DomainId> activeHoldIds, bool byteDeletionEligible);

    const DomainId& attachmentId() const { return attachmentId_; }
    qint64 attachmentVersion() const { return attachmentVersion_; }
    const std::optional<DomainId>& currentRevisionId() const { return currentRevisionId_; }
    AttachmentStorageLifecycle storageLifecycle() const { return storageLifecycle_; }
    const QList<DomainId>& activeLinkIds() const { return activeLinkIds_; }
    const QList<DomainId>& confirmationIds() const { return confirmationIds_; }
    const QList<DomainId>& activeHoldIds() const { return activeHoldIds_; }
    bool byteDeletionEligible() const { return byteDeletionEligible_; }
    const QString& fingerprint() const { return fingerprint_; }

private:
    DomainId attachmentId_;
    qint64 attachmentVersion_;
    std::optional<DomainId> currentRevisionId_;
    AttachmentStorageLifecycle storageLifecycle_;
    QList<DomainId> activeLinkIds_;
    QList<DomainId> confirmationIds_;
    QList<DomainId> activeHoldIds_;
    bool byteDeletionEligible_;
    QString fingerprint_;
};

}  // namespace corvel::domain
