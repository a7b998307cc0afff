#include "corvel_domain/core/domain_id.h"

namespace corvel::domain {

namespace {

bool isLowerHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

// ^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$
bool isCanonicalUuidV7(QStringView text) {
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (i) {
            case 8:
            case 13:
            case 18:
            case 23:
                if (c != u'-') {
                    return false;
                }
                break;
            case 14:
                if (c != u'7') {
                    return false;
                }
                break;
            case 19:
                if (c != u'8' && c != u'9' && c != u'a' && c != u'b') {
                    return false;
                }
                break;
            default:
                if (!isLowerHexDigit(c)) {
                    return false;
                }
        }
    }
    return true;
}

}  // namespace

std::optional<DomainId> DomainId::tryParse(QStringView text) {
    if (!isCanonicalUuidV7(text)) {
        return std::nullopt;
    }
    return DomainId(text.toString());
}

std::expected<DomainId, DomainError> DomainId::parse(QStringView text) {
    if (auto id = tryParse(text)) {
        return *std::move(id);
    }
    return std::unexpected(
        DomainError::format(QStringLiteral("Invalid canonical UUIDv7 domain ID.")));
}

int DomainId::compareTo(const DomainId& other) const {
    return QString::compare(text_, other.text_, Qt::CaseSensitive);
}

}  // namespace corvel::domain
