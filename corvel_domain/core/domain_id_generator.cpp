#include "corvel_domain/core/domain_id_generator.h"

#include "corvel_base/crypto/secure_random.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace corvel::domain {

namespace {

constexpr std::int64_t timestampLimit = std::int64_t{1} << 48;
constexpr std::uint64_t lowMask = (std::uint64_t{1} << 62) - 1;
constexpr std::uint16_t highMask = (1u << 12) - 1;
constexpr int randomByteCount = 10;

QString timestampOutOfRange() {
    return QStringLiteral("UUIDv7 timestamp is outside the supported range.");
}

std::int64_t floorMilliseconds(const Instant& instant) {
    const std::int64_t micros = instant.microsecondsSinceEpoch();
    std::int64_t millis = micros / 1000;
    if (micros % 1000 != 0 && micros < 0) {
        --millis;
    }
    return millis;
}

QList<int> secureRandomSource(int count) {
    QList<int> values;
    values.reserve(count);
    std::array<std::uint8_t, 64> buffer{};
    while (values.size() < count) {
        const auto chunk =
            std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(count - values.size()));
        corvel::base::fillSecureRandom(std::span<std::uint8_t>(buffer.data(), chunk));
        for (std::size_t i = 0; i < chunk; ++i) {
            values.append(buffer[i]);
        }
    }
    return values;
}

struct RandomBits {
    std::uint16_t high;  // top 12 of the 74 bits
    std::uint64_t low;   // bottom 62 bits
};

// The low 74 bits of ten values read as one 80-bit big-endian number.
RandomBits freshRandom(const DomainIdGenerator::RandomByteSource& source) {
    const QList<int> values = source(randomByteCount);
    if (values.size() != randomByteCount) {
        throw StateError(QStringLiteral("Random byte source returned invalid data."));
    }
    for (int value : values) {
        if (value < 0 || value > 255) {
            throw StateError(QStringLiteral("Random byte source returned invalid data."));
        }
    }
    std::uint64_t bottom64 = 0;
    for (int i = 2; i < randomByteCount; ++i) {
        bottom64 = (bottom64 << 8) | static_cast<std::uint64_t>(values[i]);
    }
    const auto high = static_cast<std::uint16_t>(((values[0] & 0x03) << 10) | (values[1] << 2) |
                                                 static_cast<int>(bottom64 >> 62));
    return {high, bottom64 & lowMask};
}

QString formatUuid(std::int64_t timestamp, const RandomBits& random) {
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 6; ++i) {
        bytes[i] = static_cast<std::uint8_t>(timestamp >> ((5 - i) * 8));
    }
    bytes[6] = static_cast<std::uint8_t>(0x70 | ((random.high >> 8) & 0x0f));
    bytes[7] = static_cast<std::uint8_t>(random.high & 0xff);
    bytes[8] = static_cast<std::uint8_t>(0x80 | ((random.low >> 56) & 0x3f));
    for (int i = 9; i < 16; ++i) {
        bytes[i] = static_cast<std::uint8_t>(random.low >> ((15 - i) * 8));
    }

    static constexpr char16_t hexDigits[] = u"0123456789abcdef";
    QString text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.append(QChar(u'-'));
        }
        text.append(QChar(hexDigits[bytes[i] >> 4]));
        text.append(QChar(hexDigits[bytes[i] & 0x0f]));
    }
    return text;
}

}  // namespace

DomainIdGenerator::DomainIdGenerator(Clock clock, RandomByteSource randomBytes)
    : clock_(clock ? std::move(clock) : Clock(&Instant::now)),
      randomBytes_(randomBytes ? std::move(randomBytes) : RandomByteSource(&secureRandomSource)) {}

DomainId DomainIdGenerator::next() {
    const std::int64_t now = floorMilliseconds(clock_());
    if (now < 0 || now >= timestampLimit) {
        throw StateError(timestampOutOfRange());
    }

    std::int64_t timestamp = 0;
    RandomBits random{};
    if (!lastTimestamp_ || now > *lastTimestamp_) {
        timestamp = now;
        random = freshRandom(randomBytes_);
    } else {
        // The clock stood still or went back: stay on the last timestamp and count up.
        timestamp = *lastTimestamp_;
        random = {lastRandomHigh_, (lastRandomLow_ + 1) & lowMask};
        if (random.low == 0) {
            random.high = static_cast<std::uint16_t>((random.high + 1) & highMask);
            if (random.high == 0) {
                timestamp += 1;
                if (timestamp >= timestampLimit) {
                    throw StateError(timestampOutOfRange());
                }
            }
        }
    }

    lastTimestamp_ = timestamp;
    lastRandomHigh_ = random.high;
    lastRandomLow_ = random.low;
    return DomainId(formatUuid(timestamp, random));
}

}  // namespace corvel::domain
