#pragma once

#include <QString>
#include <QStringView>

#include <expected>

namespace corvel::sync {

// The release channel of the companion application this build pairs with.
inline constexpr char16_t kCompanionChannel[] = u"production";

// Not a protocol failure: a build whose companion channel is unknown must stop
// whatever asked, with the user-facing sentence.
struct CompanionChannelMismatch {
    QString message;
};

// Checks this build's companion channel.
std::expected<void, CompanionChannelMismatch> validateCompanionChannel();

// The check itself: "development" and "production" are supported; anything
// else fails with "Companion build channel mismatch".
std::expected<void, CompanionChannelMismatch> validateCompanionChannel(QStringView buildChannel);

}  // namespace corvel::sync
