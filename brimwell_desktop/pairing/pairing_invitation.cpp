#include "brimwell_desktop/pairing/pairing_invitation.h"

#include "corvel_base/json/json.h"

#include <QByteArray>

namespace brimwell::desktop::pairing {

QString PairingInvitation::encode() const {
    using corvel::base::JsonObject;
    const JsonObject object{
        {QStringLiteral("v"), QString::fromLatin1(protocol)},
        {QStringLiteral("h"), address},
        {QStringLiteral("p"), port},
        {QStringLiteral("f"), fingerprint},
        {QStringLiteral("s"), secret},
        {QStringLiteral("e"), expiresAtMs},
    };
    const QByteArray json = corvel::base::writeCompactJson(object);
    return QString::fromLatin1(prefix) +
           QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
}

}  // namespace brimwell::desktop::pairing
