#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Attachment enumerations, stored under their value names.

enum class AttachmentLifecycle { pending, finalized, archived };
enum class AttachmentStorageLifecycle {
    pending,
    finalized,
    archived,
    pendingDelete,
    deleteFailed,
    deleted
};
enum class AttachmentOwnerKind { unlinked, expense, income, statement };
enum class AttachmentOwnerLinkState { active, unlinked };
// "export" is a C++ keyword, so that value is spelled export_ here and stored as "export".
enum class AttachmentRetentionHoldKind { backup, export_, review };
enum class AttachmentRetentionHoldState { active, released };
enum class PersistedAttachmentRevisionLifecycle {
    staged,
    finalized,
    archived,
    pendingDelete,
    deleteFailed,
    deleted
};

QString storedName(AttachmentLifecycle value);
std::optional<AttachmentLifecycle> parseAttachmentLifecycle(QStringView text);
QString storedName(AttachmentStorageLifecycle value);
std::optional<AttachmentStorageLifecycle> parseAttachmentStorageLifecycle(QStringView text);
QString storedName(AttachmentOwnerKind value);
std::optional<AttachmentOwnerKind> parseAttachmentOwnerKind(QStringView text);
QString storedName(AttachmentOwnerLinkState value);
std::optional<AttachmentOwnerLinkState> parseAttachmentOwnerLinkState(QStringView text);
QString storedName(AttachmentRetentionHoldKind value);
std::optional<AttachmentRetentionHoldKind> parseAttachmentRetentionHoldKind(QStringView text);
QString storedName(AttachmentRetentionHoldState value);
std::optional<AttachmentRetentionHoldState> parseAttachmentRetentionHoldState(QStringView text);
QString storedName(PersistedAttachmentRevisionLifecycle value);
std::optional<PersistedAttachmentRevisionLifecycle> parsePersistedAttachmentRevisionLifecycle(
    QStringView text);

// Whether the storage lifecycle may move from one state to the other (staying put included,
// except once deleting has begun).
bool canMoveStorageLifecycle(AttachmentStorageLifecycle from, AttachmentStorageLifecycle to);

}  // namespace corvel::domain
