#pragma once

// Reads and writes of the attachment tables that several operations of SqlDocumentRepository
// share. Not for other callers; each step raises and runs inside the operation's guard.

#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/attachments/attachment_records.h"
#include "corvel_domain/contracts/document_processing/attachment_commands.h"

#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data::attachment_steps {

// Refuses the revision input with invalidInput "attachment_revision_invalid" unless every field
// keeps its rule. The role is at most 40 characters: it becomes the attachment's document type,
// which holds no more.
void validateRevision(const domain::AttachmentRevisionInput& input);
// Refuses an owner input with invalidInput "attachment_link_invalid": kind unlinked, or a blank
// or longer than 120 characters key.
void validateOwnerLink(const domain::AttachmentOwnerLinkInput& input);

// What the attachment row mirrors of a revision: its source file when it has one, else its
// normalized file.
struct RevisionContent {
    QString hash;
    qint64 byteCount = 0;
    QString token;
};
RevisionContent contentOf(const domain::AttachmentRevisionInput& input);

// Inserts the revision row of the input under the context's portfolio and instant.
void insertRevision(sqlite::Connection& connection, const domain::DocumentMutationContext& context,
                    const domain::DomainId& attachmentId,
                    const domain::AttachmentRevisionInput& input, qint64 sequence,
                    const char* lifecycle);
// Inserts a new active link at version 1 with a fresh id; returns the id.
domain::DomainId insertOwnerLink(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                                 const domain::DocumentMutationContext& context,
                                 const domain::DomainId& attachmentId,
                                 const domain::AttachmentOwnerLinkInput& link);

std::optional<domain::AttachmentMetadataRecord> attachment(sqlite::Connection& connection,
                                                           const domain::DomainId& portfolioId,
                                                           const domain::DomainId& attachmentId);
// The attachment, or notFound "attachment_not_found".
domain::AttachmentMetadataRecord existingAttachment(sqlite::Connection& connection,
                                                    const domain::DomainId& portfolioId,
                                                    const domain::DomainId& attachmentId);
std::optional<domain::AttachmentRevisionRecord> revision(sqlite::Connection& connection,
                                                         const domain::DomainId& portfolioId,
                                                         const domain::DomainId& revisionId);
// The attachment's current revision, none when it has none.
std::optional<domain::AttachmentRevisionRecord> currentRevision(
    sqlite::Connection& connection, const domain::AttachmentMetadataRecord& attachment);

// The attachment as stored now with its current revision; one that vanished inside the write
// is corrupt.
domain::AttachmentLifecycleMutationRecord reread(sqlite::Connection& connection,
                                                 const domain::DomainId& portfolioId,
                                                 const domain::DomainId& attachmentId,
                                                 bool replayed = false);

}  // namespace corvel::data::attachment_steps
