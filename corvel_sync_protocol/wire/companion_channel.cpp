#include "corvel_sync_protocol/wire/companion_channel.h"

namespace corvel::sync {

std::expected<void, CompanionChannelMismatch> validateCompanionChannel() {
    return validateCompanionChannel(kCompanionChannel);
}

std::expected<void, CompanionChannelMismatch> validateCompanionChannel(QStringView buildChannel) {
    if (buildChannel == u"development" || buildChannel == u"production") {
        return {};
    }
    return std::unexpected(
        CompanionChannelMismatch{QStringLiteral("Companion build channel mismatch")});
}

}  // namespace corvel::sync
