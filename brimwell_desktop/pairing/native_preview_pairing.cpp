#include "brimwell_desktop/pairing/native_preview_pairing.h"

#include "brimwell_desktop/platform/method_channel.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <atomic>

namespace brimwell::desktop {
namespace {

std::atomic<bool>& previewPairingReadiness() {
    static std::atomic<bool> ready{false};
    return ready;
}

QList<QHostAddress> previewSystemAddresses() {
    QList<QHostAddress> all;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            all.append(entry.ip());
        }
    }
    return all;
}

QCoro::Task<PreviewPairingPlatform::IdentityResult> previewCreateIdentity(
    platform::MessengerEndpoint host) {
    auto created = co_await pairing::SessionIdentity::create(std::move(host));
    if (!created) {
        co_return std::unexpected(created.error());
    }
    co_return PreviewIdentity{std::make_shared<pairing::SessionIdentity>(std::move(*created))};
}

QCoro::Task<PreviewPairingPlatform::IdentityResult> previewIdentityUnavailable() {
    co_return std::unexpected(pairing::SessionIdentityFailure{
        QStringLiteral("unsupported_operation"),
        QString::fromLatin1(NativePreviewPairing::unavailableMessage)});
}

QCoro::Task<std::optional<QList<QHostAddress>>> previewAddressesOf(QList<QHostAddress> all) {
    co_return NativePreviewPairing::invitationAddresses(all);
}

}  // namespace

void NativePreviewPairing::prepare(const platform::MessengerEndpoint& messenger,
                                   std::function<void()> done) {
    previewPairingReadiness() = false;
    const platform::MethodChannel channel(messenger, channelName);
    channel.invokeMethod(
        QStringLiteral("ready"), {}, [done = std::move(done)](const platform::MethodReply& reply) {
            previewPairingReadiness() =
                reply.isSuccess() && reply.value() == platform::StandardValue(true);
            done();
        });
}

NativePreviewPairing NativePreviewPairing::current(platform::MessengerEndpoint host) {
    return NativePreviewPairing(QString::fromLatin1(platformNameText), previewPairingReadiness(),
                                std::move(host));
}

NativePreviewPairing::NativePreviewPairing(QString platform, bool ready,
                                           platform::MessengerEndpoint host,
                                           AddressSource addresses)
    : platform_(std::move(platform)),
      ready_(ready),
      host_(std::move(host)),
      addresses_(addresses ? std::move(addresses) : AddressSource(&previewSystemAddresses)) {}

QCoro::Task<PreviewPairingPlatform::IdentityResult> NativePreviewPairing::createIdentity() const {
    if (!ready_) {
        return previewIdentityUnavailable();
    }
    return previewCreateIdentity(host_);
}

QCoro::Task<std::optional<QList<QHostAddress>>> NativePreviewPairing::localAddresses() const {
    return previewAddressesOf(ready_ ? addresses_() : QList<QHostAddress>());
}

QList<QHostAddress> NativePreviewPairing::invitationAddresses(const QList<QHostAddress>& all) {
    QList<QHostAddress> usable;
    for (const QHostAddress& address : all) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !address.isLinkLocal()) {
            usable.append(address);
        }
    }
    return usable;
}

}  // namespace brimwell::desktop
