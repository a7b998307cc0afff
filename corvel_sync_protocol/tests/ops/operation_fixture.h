#pragma once

// Small builders for valid protocol records, shared by the wire, ops, batch and
// reconcile tests.

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace corvel::sync::testing {

inline QString hex(char digit) {
    return QString(64, QLatin1Char(digit));
}

inline const QString kEnvironment = hex('e');
inline const QString kMembership = hex('f');
inline const QString kOriginA = hex('a');
inline const QString kOriginB = hex('b');
inline const QString kOriginC = hex('c');

// A 32-byte token (public key, nonce, secret) derived from a seed.
inline QByteArray keyBytes(char seed) {
    return QByteArray(32, seed);
}

inline QString keyToken(char seed) {
    return QString::fromLatin1(base::encodeBase64Url(keyBytes(seed)));
}

inline QString signatureToken(char seed = 's') {
    return QString::fromLatin1(base::encodeBase64Url(QByteArray(64, seed)));
}

// The device id of the key made from the seed.
inline QString deviceOf(char seed) {
    return base::Sha256::hexDigest(keyBytes(seed));
}

inline CanonicalMap clock(std::uint64_t millis, std::uint64_t counter = 0) {
    return CanonicalMap{
        {QStringLiteral("millis"), QString::number(millis)},
        {QStringLiteral("counter"), QString::number(counter)},
        {QStringLiteral("observed_ms"), QString::number(millis)},
        {QStringLiteral("quality"), QStringLiteral("anchored")},
        {QStringLiteral("anchor"), hex('9')},
    };
}

inline CanonicalMap changeWithValue(const QString& entity, const QString& id, const QString& unit,
                                    const QString& action, const CanonicalValue& value) {
    return CanonicalMap{
        {QStringLiteral("entity"), entity},
        {QStringLiteral("key"), CanonicalMap{{QStringLiteral("id"), id}}},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("action"), action},
        {QStringLiteral("value"), value},
        {QStringLiteral("blobs"), CanonicalList{}},
    };
}

// A change with a small map as its value, or none for a delete.
inline CanonicalMap change(const QString& entity, const QString& id,
                           const QString& unit = QStringLiteral("record"),
                           const QString& action = QStringLiteral("set")) {
    const CanonicalValue value = action == QStringLiteral("delete")
                                     ? CanonicalValue()
                                     : CanonicalValue(CanonicalMap{{QStringLiteral("name"), id}});
    return changeWithValue(entity, id, unit, action, value);
}

inline CanonicalList points(std::initializer_list<std::pair<QString, std::uint64_t>> entries) {
    CanonicalList list;
    for (const auto& [origin, seq] : entries) {
        list.append(CanonicalMap{{QStringLiteral("origin"), origin},
                                 {QStringLiteral("seq"), QString::number(seq)}});
    }
    return list;
}

// Builds the body of an "operation"; changes are sorted by unit key on the way.
struct OperationRecipe {
    QString origin = kOriginA;
    std::uint64_t seq = 1;
    CanonicalValue prev;  // null
    CanonicalList context;
    CanonicalMap clock = testing::clock(1000);
    CanonicalList changes;
    QString environment = kEnvironment;
    QString channel = QStringLiteral("production");
    QString membership = kMembership;
    std::optional<QString> generation;
    std::optional<CanonicalMap> initialBatch;
    std::optional<CanonicalMap> mutationBatch;

    CanonicalMap body() const {
        CanonicalMap map{
            {QStringLiteral("environment"), environment},
            {QStringLiteral("channel"), channel},
            {QStringLiteral("membership"), membership},
            {QStringLiteral("origin"), origin},
            {QStringLiteral("seq"), QString::number(seq)},
            {QStringLiteral("prev"), prev},
            {QStringLiteral("context"), context},
            {QStringLiteral("clock"), clock},
            {QStringLiteral("changes"), sortedChanges(changes).value()},
        };
        if (generation) {
            map.insert(QStringLiteral("generation"), *generation);
        }
        if (initialBatch) {
            map.insert(QStringLiteral("initial_batch"), *initialBatch);
        }
        if (mutationBatch) {
            map.insert(QStringLiteral("mutation_batch"), *mutationBatch);
        }
        return map;
    }

    ProtocolOperation build() const {
        auto operation = ProtocolOperation::create(body());
        if (!operation) {
            ADD_FAILURE() << "fixture operation refused: " << operation.error().code.toStdString();
            std::abort();
        }
        return *operation;
    }
};

inline CanonicalMap signedOperation(const CanonicalMap& operation) {
    return CanonicalMap{{QStringLiteral("operation"), operation},
                        {QStringLiteral("signature"), signatureToken()}};
}

inline QString codeOf(const ProtocolCheck& check) {
    return check ? QString() : check.error().code;
}

template <typename T>
QString codeOf(const ProtocolResult<T>& result) {
    return result ? QString() : result.error().code;
}

}  // namespace corvel::sync::testing
