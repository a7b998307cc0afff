#include "corvel_domain/attachments/attachment_enums.h"

#include "corvel_base/text/enum_text.h"

namespace corvel::domain {
namespace {

constexpr base::EnumTextEntry kAttachmentLifecycle[]{
    {AttachmentLifecycle::pending, "pending"},
    {AttachmentLifecycle::finalized, "finalized"},
    {AttachmentLifecycle::archived, "archived"},
};
constexpr base::EnumTextEntry kAttachmentStorageLifecycle[]{
    {AttachmentStorageLifecycle::pending, "pending"},
    {AttachmentStorageLifecycle::finalized, "finalized"},
    {AttachmentStorageLifecycle::archived, "archived"},
    {AttachmentStorageLifecycle::pendingDelete, "pendingDelete"},
    {AttachmentStorageLifecycle::deleteFailed, "deleteFailed"},
    {AttachmentStorageLifecycle::deleted, "deleted"},
};
constexpr base::EnumTextEntry kAttachmentOwnerKind[]{
    {AttachmentOwnerKind::unlinked, "unlinked"},
    {AttachmentOwnerKind::expense, "expense"},
    {AttachmentOwnerKind::income, "income"},
    {AttachmentOwnerKind::statement, "statement"},
};
constexpr base::EnumTextEntry kAttachmentOwnerLinkState[]{
    {AttachmentOwnerLinkState::active, "active"},
    {AttachmentOwnerLinkState::unlinked, "unlinked"},
};
constexpr base::EnumTextEntry kAttachmentRetentionHoldKind[]{
    {AttachmentRetentionHoldKind::backup, "backup"},
    {AttachmentRetentionHoldKind::export_, "export"},
    {AttachmentRetentionHoldKind::review, "review"},
};
constexpr base::EnumTextEntry kAttachmentRetentionHoldState[]{
    {AttachmentRetentionHoldState::active, "active"},
    {AttachmentRetentionHoldState::released, "released"},
};
constexpr base::EnumTextEntry kPersistedAttachmentRevisionLifecycle[]{
    {PersistedAttachmentRevisionLifecycle::staged, "staged"},
    {PersistedAttachmentRevisionLifecycle::finalized, "finalized"},
    {PersistedAttachmentRevisionLifecycle::archived, "archived"},
    {PersistedAttachmentRevisionLifecycle::pendingDelete, "pendingDelete"},
    {PersistedAttachmentRevisionLifecycle::deleteFailed, "deleteFailed"},
    {PersistedAttachmentRevisionLifecycle::deleted, "deleted"},
};

}  // namespace

base::EnumTextTable enumTextTable(AttachmentLifecycle) {
    return {"AttachmentLifecycle", kAttachmentLifecycle};
}

base::EnumTextTable enumTextTable(AttachmentStorageLifecycle) {
    return {"AttachmentStorageLifecycle", kAttachmentStorageLifecycle};
}

base::EnumTextTable enumTextTable(AttachmentOwnerKind) {
    return {"AttachmentOwnerKind", kAttachmentOwnerKind};
}

base::EnumTextTable enumTextTable(AttachmentOwnerLinkState) {
    return {"AttachmentOwnerLinkState", kAttachmentOwnerLinkState};
}

base::EnumTextTable enumTextTable(AttachmentRetentionHoldKind) {
    return {"AttachmentRetentionHoldKind", kAttachmentRetentionHoldKind};
}

base::EnumTextTable enumTextTable(AttachmentRetentionHoldState) {
    return {"AttachmentRetentionHoldState", kAttachmentRetentionHoldState};
}

base::EnumTextTable enumTextTable(PersistedAttachmentRevisionLifecycle) {
    return {"PersistedAttachmentRevisionLifecycle", kPersistedAttachmentRevisionLifecycle};
}

std::optional<AttachmentLifecycle> parseAttachmentLifecycle(QStringView text) {
    return base::parseEnumText<AttachmentLifecycle>(text);
}
std::optional<AttachmentStorageLifecycle> parseAttachmentStorageLifecycle(QStringView text) {
    return base::parseEnumText<AttachmentStorageLifecycle>(text);
}
std::optional<AttachmentOwnerKind> parseAttachmentOwnerKind(QStringView text) {
    return base::parseEnumText<AttachmentOwnerKind>(text);
}
std::optional<AttachmentOwnerLinkState> parseAttachmentOwnerLinkState(QStringView text) {
    return base::parseEnumText<AttachmentOwnerLinkState>(text);
}
std::optional<AttachmentRetentionHoldKind> parseAttachmentRetentionHoldKind(QStringView text) {
    return base::parseEnumText<AttachmentRetentionHoldKind>(text);
}
std::optional<AttachmentRetentionHoldState> parseAttachmentRetentionHoldState(QStringView text) {
    return base::parseEnumText<AttachmentRetentionHoldState>(text);
}
std::optional<PersistedAttachmentRevisionLifecycle> parsePersistedAttachmentRevisionLifecycle(
    QStringView text) {
    return base::parseEnumText<PersistedAttachmentRevisionLifecycle>(text);
}

bool canMoveStorageLifecycle(AttachmentStorageLifecycle from, AttachmentStorageLifecycle to) {
    using L = AttachmentStorageLifecycle;
    switch (from) {
        case L::pending:
            return to == L::pending || to == L::finalized || to == L::archived;
        case L::finalized:
            return to == L::finalized || to == L::archived || to == L::pendingDelete;
        case L::archived:
            return to == L::archived || to == L::finalized || to == L::pendingDelete;
        case L::pendingDelete:
            return to == L::deleteFailed || to == L::deleted;
        case L::deleteFailed:
            return to == L::pendingDelete || to == L::deleted;
        case L::deleted:
            return false;
    }
    return false;
}

}  // namespace corvel::domain
