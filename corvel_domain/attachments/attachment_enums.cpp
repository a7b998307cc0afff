#include "corvel_domain/attachments/attachment_enums.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {
namespace {

constexpr EnumTexts<AttachmentLifecycle, 3> kAttachmentLifecycle{{
    {AttachmentLifecycle::pending, "pending"},
    {AttachmentLifecycle::finalized, "finalized"},
    {AttachmentLifecycle::archived, "archived"},
}};
constexpr EnumTexts<AttachmentStorageLifecycle, 6> kAttachmentStorageLifecycle{{
    {AttachmentStorageLifecycle::pending, "pending"},
    {AttachmentStorageLifecycle::finalized, "finalized"},
    {AttachmentStorageLifecycle::archived, "archived"},
    {AttachmentStorageLifecycle::pendingDelete, "pendingDelete"},
    {AttachmentStorageLifecycle::deleteFailed, "deleteFailed"},
    {AttachmentStorageLifecycle::deleted, "deleted"},
}};
constexpr EnumTexts<AttachmentOwnerKind, 4> kAttachmentOwnerKind{{
    {AttachmentOwnerKind::unlinked, "unlinked"},
    {AttachmentOwnerKind::expense, "expense"},
    {AttachmentOwnerKind::income, "income"},
    {AttachmentOwnerKind::statement, "statement"},
}};
constexpr EnumTexts<AttachmentOwnerLinkState, 2> kAttachmentOwnerLinkState{{
    {AttachmentOwnerLinkState::active, "active"},
    {AttachmentOwnerLinkState::unlinked, "unlinked"},
}};
constexpr EnumTexts<AttachmentRetentionHoldKind, 3> kAttachmentRetentionHoldKind{{
    {AttachmentRetentionHoldKind::backup, "backup"},
    {AttachmentRetentionHoldKind::export_, "export"},
    {AttachmentRetentionHoldKind::review, "review"},
}};
constexpr EnumTexts<AttachmentRetentionHoldState, 2> kAttachmentRetentionHoldState{{
    {AttachmentRetentionHoldState::active, "active"},
    {AttachmentRetentionHoldState::released, "released"},
}};
constexpr EnumTexts<PersistedAttachmentRevisionLifecycle, 6> kPersistedAttachmentRevisionLifecycle{{
    {PersistedAttachmentRevisionLifecycle::staged, "staged"},
    {PersistedAttachmentRevisionLifecycle::finalized, "finalized"},
    {PersistedAttachmentRevisionLifecycle::archived, "archived"},
    {PersistedAttachmentRevisionLifecycle::pendingDelete, "pendingDelete"},
    {PersistedAttachmentRevisionLifecycle::deleteFailed, "deleteFailed"},
    {PersistedAttachmentRevisionLifecycle::deleted, "deleted"},
}};

}  // namespace

QString storedName(AttachmentLifecycle value) {
    return enumText(kAttachmentLifecycle, value);
}
std::optional<AttachmentLifecycle> parseAttachmentLifecycle(QStringView text) {
    return enumFromText(kAttachmentLifecycle, text);
}
QString storedName(AttachmentStorageLifecycle value) {
    return enumText(kAttachmentStorageLifecycle, value);
}
std::optional<AttachmentStorageLifecycle> parseAttachmentStorageLifecycle(QStringView text) {
    return enumFromText(kAttachmentStorageLifecycle, text);
}
QString storedName(AttachmentOwnerKind value) {
    return enumText(kAttachmentOwnerKind, value);
}
std::optional<AttachmentOwnerKind> parseAttachmentOwnerKind(QStringView text) {
    return enumFromText(kAttachmentOwnerKind, text);
}
QString storedName(AttachmentOwnerLinkState value) {
    return enumText(kAttachmentOwnerLinkState, value);
}
std::optional<AttachmentOwnerLinkState> parseAttachmentOwnerLinkState(QStringView text) {
    return enumFromText(kAttachmentOwnerLinkState, text);
}
QString storedName(AttachmentRetentionHoldKind value) {
    return enumText(kAttachmentRetentionHoldKind, value);
}
std::optional<AttachmentRetentionHoldKind> parseAttachmentRetentionHoldKind(QStringView text) {
    return enumFromText(kAttachmentRetentionHoldKind, text);
}
QString storedName(AttachmentRetentionHoldState value) {
    return enumText(kAttachmentRetentionHoldState, value);
}
std::optional<AttachmentRetentionHoldState> parseAttachmentRetentionHoldState(QStringView text) {
    return enumFromText(kAttachmentRetentionHoldState, text);
}
QString storedName(PersistedAttachmentRevisionLifecycle value) {
    return enumText(kPersistedAttachmentRevisionLifecycle, value);
}
std::optional<PersistedAttachmentRevisionLifecycle> parsePersistedAttachmentRevisionLifecycle(
    QStringView text) {
    return enumFromText(kPersistedAttachmentRevisionLifecycle, text);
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
