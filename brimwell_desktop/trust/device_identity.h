#pragma once

#include <QString>

namespace brimwell::desktop::trust {

// The public part of an identity of the trust vault; never the seed.
struct DeviceIdentity {
    QString device;
    QString publicKey;
    QString origin;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

}  // namespace brimwell::desktop::trust
