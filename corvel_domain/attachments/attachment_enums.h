#pragma once

#include "corvel_base/text/enum_text.h"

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

std::optional<AttachmentLifecycle> parseAttachmentLifecycle(QStringView text);
std::optional<AttachmentStorageLifecycle> parseAttachmentStorageLifecycle(QStringView text);
std::optional<AttachmentOwnerKind> parseAttachmentOwnerKind(QStringView text);
std::optional<AttachmentOwnerLinkState> parseAttachmentOwnerLinkState(QStringView text);
std::optional<AttachmentRetentionHoldKind> parseAttachmentRetentionHoldKind(QStringView text);
std::optional<AttachmentRetentionHoldState> parseAttachmentRetentionHoldState(QStringView text);
std::optional<PersistedAttachmentRevisionLifecycle> parsePersistedAttachmentRevisionLifecycle(
    QStringView text);

// Whether the storage lifecycle may move from one state to the other (staying put included,
// except once deleting has begun).
bool canMoveStorageLifecycle(AttachmentStorageLifecycle from, AttachmentStorageLifecycle to);

base::EnumTextTable enumTextTable(AttachmentLifecycle);
base::EnumTextTable enumTextTable(AttachmentStorageLifecycle);
base::EnumTextTable enumTextTable(AttachmentOwnerKind);
base::EnumTextTable enumTextTable(AttachmentOwnerLinkState);
base::EnumTextTable enumTextTable(AttachmentRetentionHoldKind);
base::EnumTextTable enumTextTable(AttachmentRetentionHoldState);
base::EnumTextTable enumTextTable(PersistedAttachmentRevisionLifecycle);

}  // namespace corvel::domain
