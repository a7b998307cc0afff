#pragma once

#include "corvel_domain/attachments/attachment_reconciliation_snapshot.h"
#include "corvel_domain/contracts/persistence/document_persistence_result.h"
#include "corvel_domain/core/domain_id.h"

namespace corvel::data {

// What the document repository of a workspace database answers about the attachments of one
// portfolio: the attachment reconciliation snapshot as a document persistence success, or a
// rejection when it cannot be read (database errors become the rejection, never an exception).
// The database owner reads it to keep document-draft writes away from saved documents.
class AttachmentReconciliationSource {
public:
    virtual ~AttachmentReconciliationSource() = default;

    virtual domain::DocumentPersistenceResult<domain::AttachmentReconciliationSnapshot>
    reconciliationSnapshot(const domain::DomainId& portfolioId) const = 0;
};

}  // namespace corvel::data
