#include "brimwell_desktop/pairing/session_identity.h"

#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/sessions/session_event.h"
#include "brimwell_desktop/trust/secret_wipe.h"

#include <memory>
#include <optional>
#include <utility>

namespace brimwell::desktop::pairing {
namespace detail {

// Wakes the waiter once the reply function is gone, answered or dropped by the
// messenger.
struct SessionIdentityPending {
    sessions::SessionEvent answered;
    ~SessionIdentityPending() { answered.complete(); }
};

}  // namespace detail

namespace {

SessionIdentityFailure identityProviderUnavailable() {
    return {QStringLiteral("identity_provider_unavailable"),
            QStringLiteral("Identity provider unavailable")};
}

// A private copy of one entry of the answer, or nothing when it is missing, not
// bytes, empty or too long.
std::optional<QByteArray> identityEntry(const platform::StandardMap& answer, const char* key) {
    const platform::StandardValue* value = answer.find(QString::fromLatin1(key));
    if (!value || !value->toBytes()) {
        return std::nullopt;
    }
    const QByteArray& bytes = *value->toBytes();
    if (bytes.isEmpty() || bytes.size() > SessionIdentity::kMaxBytes) {
        return std::nullopt;
    }
    return QByteArray(bytes.constData(), bytes.size());
}

}  // namespace

SessionIdentity::SessionIdentity(QByteArray certificate, QByteArray privateKey, QByteArray der)
    : certificate_(std::move(certificate)),
      privateKey_(std::move(privateKey)),
      der_(std::move(der)) {}

void SessionIdentity::wipePrivateKey() noexcept {
    trust::wipeBytes(privateKey_);
}

QCoro::Task<std::expected<SessionIdentity, SessionIdentityFailure>> SessionIdentity::create(
    platform::MessengerEndpoint host) {
    auto pending = std::make_shared<detail::SessionIdentityPending>();
    const sessions::SessionEvent answered = pending->answered;
    auto reply = std::make_shared<std::optional<platform::MethodReply>>();
    platform::MethodChannel(host, QString::fromLatin1(channelName))
        .invokeMethod(QStringLiteral("create"), {}, [pending, reply](platform::MethodReply answer) {
            if (!reply->has_value()) {
                *reply = std::move(answer);
            }
            pending->answered.complete();
        });
    pending.reset();
    co_await answered;
    if (!reply->has_value()) {
        co_return std::unexpected(identityProviderUnavailable());
    }
    const platform::MethodReply& answer = **reply;
    if (answer.isError()) {
        co_return std::unexpected(
            SessionIdentityFailure{answer.code(), answer.message().value_or(QString())});
    }
    const platform::StandardMap* map = answer.isSuccess() ? answer.value().toMap() : nullptr;
    if (!map) {
        co_return std::unexpected(identityProviderUnavailable());
    }
    auto certificate = identityEntry(*map, "certificate");
    auto privateKey = identityEntry(*map, "privateKey");
    auto der = identityEntry(*map, "der");
    if (!certificate || !privateKey || !der) {
        if (privateKey) {
            trust::wipeBytes(*privateKey);
        }
        co_return std::unexpected(identityProviderUnavailable());
    }
    co_return SessionIdentity(std::move(*certificate), std::move(*privateKey), std::move(*der));
}

}  // namespace brimwell::desktop::pairing
