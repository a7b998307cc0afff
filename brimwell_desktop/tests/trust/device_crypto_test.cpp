#include "brimwell_desktop/trust/device_crypto.h"

#include "corvel_base/crypto/base64url.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace brimwell::desktop::trust {
namespace {

using corvel::sync::CanonicalMap;

QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// The 32 bytes of a little-endian y given high byte first, as the tables read best.
QByteArray pointFromHighBytes(const char* hexHighFirst) {
    QByteArray bytes = QByteArray::fromHex(hexHighFirst);
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

QString flipLastCharacter(QString text) {
    text[text.size() - 1] = text.back() == u'A' ? u'B' : u'A';
    return text;
}

struct RfcCase {
    const char* name;
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032 section 7.1, TEST 1 and TEST 2.
TEST(DeviceCrypto, ReproducesTheRfcTestVectors) {
    const RfcCase cases[] = {
        {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    const DeviceCrypto crypto;
    for (const RfcCase& rfc : cases) {
        SCOPED_TRACE(rfc.name);
        const QByteArray seed = hexBytes(rfc.seed);
        EXPECT_EQ(crypto.publicKey(seed).value(), encodeKey(hexBytes(rfc.publicKey)));
        EXPECT_EQ(crypto.signMessage(seed, hexBytes(rfc.message)).value().toHex(),
                  QByteArray(rfc.signature));
        EXPECT_TRUE(crypto.verifyMessage(hexBytes(rfc.publicKey), hexBytes(rfc.message),
                                         hexBytes(rfc.signature)));
        EXPECT_FALSE(crypto.verifyMessage(hexBytes(rfc.publicKey), "x", hexBytes(rfc.signature)));
    }
}

constexpr char kSeedText[] = "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A";
constexpr char kKeyText[] = "11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo";
constexpr char kHelloSignature[] =
    "2gcNZZMC-drJT4BwpevBO6wGgVYgU7dBYN2g7AUU5i9-vaZ1EEabDOltVWh-Rp7TNiQAuk-Q4UONEkqZffxYBQ";

TEST(DeviceCrypto, DerivesKeyDeviceIdAndSignatureOfAKnownSeed) {
    const DeviceCrypto crypto;
    const QByteArray seed = decodeKey(QString::fromLatin1(kSeedText)).value();
    ASSERT_EQ(seed.size(), 32);
    const QString key = crypto.publicKey(seed).value();
    EXPECT_EQ(key, kKeyText);
    EXPECT_EQ(DeviceCrypto::deviceId(key).value(),
              "21fe31dfa154a261626bf854046fd2271b7bed4b6abe45aa58877ef47f9721b9");
    // The id hashes the bytes, so the padded text names the same device.
    EXPECT_EQ(DeviceCrypto::deviceId(key + "=").value(), DeviceCrypto::deviceId(key).value());

    const QString signature = crypto.sign(seed, u"hello", CanonicalMap{}).value();
    EXPECT_EQ(signature, kHelloSignature);
    EXPECT_TRUE(crypto.verify(key, u"hello", CanonicalMap{}, signature));
}

// An independent Ed25519 implementation accepts the signature over the signing input.
TEST(DeviceCrypto, OpensslAcceptsTheSignatureOverTheSigningInput) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        GTEST_SKIP() << "no openssl binary";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // SubjectPublicKeyInfo of an Ed25519 key: the fixed DER prefix and the 32 key bytes.
    write("key.der",
          hexBytes("302a300506032b6570032100") + decodeKey(QString::fromLatin1(kKeyText)).value());
    write("signature", decodeKey(QString::fromLatin1(kHelloSignature)).value());
    write("good", "brimwell-sync/1/hello\n{}");
    write("bad", "brimwell-sync/1/hello\n{} ");

    const auto verifies = [&](const char* message) {
        QProcess process;
        process.start(openssl, {"pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey",
                                dir.filePath("key.der"), "-rawin", "-in",
                                dir.filePath(QString::fromLatin1(message)), "-sigfile",
                                dir.filePath("signature")});
        EXPECT_TRUE(process.waitForFinished(-1));
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    EXPECT_TRUE(verifies("good"));
    EXPECT_FALSE(verifies("bad"));
}

TEST(DeviceCrypto, PointCheckRefusesSmallOrderAndOutOfRangeEncodings) {
    const QByteArray rfcKey =
        hexBytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray order8a =
        hexBytes("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
    const QByteArray order8b =
        hexBytes("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
    const auto withSignBit = [](QByteArray bytes) {
        bytes[31] = static_cast<char>(bytes[31] | 0x80);
        return bytes;
    };
    const QByteArray zero(32, '\0');
    const QByteArray one = hexBytes("01") + QByteArray(31, '\0');
    const struct {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"a real public key", rfcKey, true},
        {"the same key with the sign bit set", withSignBit(rfcKey), true},
        {"y = p - 2",
         pointFromHighBytes("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeb"),
         true},
        {"y = 0", zero, false},
        {"only the sign bit set", withSignBit(zero), false},
        {"y = 1, the neutral element", one, false},
        {"the neutral element with the sign bit", withSignBit(one), false},
        {"first point of order 8", order8a, false},
        {"second point of order 8", order8b, false},
        {"a point of order 8 with the sign bit", withSignBit(order8a), false},
        {"y = p - 1, order 2",
         pointFromHighBytes("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffec"),
         false},
        {"y = p",
         pointFromHighBytes("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed"),
         false},
        {"y = p + 1, a second encoding of 1",
         pointFromHighBytes("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffee"),
         false},
        {"y = 2^255 - 1",
         pointFromHighBytes("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
         false},
        {"every bit set", QByteArray(32, '\xff'), false},
        {"31 bytes", rfcKey.first(31), false},
        {"33 bytes", rfcKey + '\0', false},
        {"empty", QByteArray(), false},
    };
    for (const auto& point : cases) {
        EXPECT_EQ(DeviceCrypto::validPoint(point.bytes), point.valid) << point.name;
    }
}

TEST(DeviceCrypto, VerifyAnswersFalseForEveryMalformedOrRefusedInput) {
    const DeviceCrypto crypto;
    const QByteArray seed = decodeKey(QString::fromLatin1(kSeedText)).value();
    const QString key = QString::fromLatin1(kKeyText);
    const CanonicalMap message{{"a", "1"}};
    const QString signature = crypto.sign(seed, u"membership", message).value();
    const QByteArray signatureBytes = decodeKey(signature).value();
    const QByteArray keyBytes = decodeKey(key).value();
    const auto withR = [&](const QByteArray& r) { return encodeKey(r + signatureBytes.mid(32)); };
    const QByteArray neutral = hexBytes("01") + QByteArray(31, '\0');

    ASSERT_TRUE(crypto.verify(key, u"membership", message, signature));
    const struct {
        const char* name;
        QString key;
        QString purpose;
        CanonicalMap message;
        QString signature;
    } cases[] = {
        {"another purpose", key, "operation", message, signature},
        {"another message", key, "membership", CanonicalMap{{"a", "2"}}, signature},
        {"a purpose outside the pattern", key, "Membership", message, signature},
        {"a message without canonical form", key, "membership", CanonicalMap{{"a", 1}}, signature},
        {"a padded key", key + "=", "membership", message, signature},
        {"a padded signature", key, "membership", message, signature + "=="},
        {"a key of 31 bytes", encodeKey(keyBytes.first(31)), "membership", message, signature},
        {"a key of 33 bytes", encodeKey(keyBytes + 'x'), "membership", message, signature},
        {"a signature of 63 bytes", key, "membership", message,
         encodeKey(signatureBytes.first(63))},
        {"a key text that is not base64url", "!" + key.mid(1), "membership", message, signature},
        {"a key text with a non-zero tail", flipLastCharacter(key), "membership", message,
         signature},
        {"the neutral element as key", encodeKey(neutral), "membership", message, signature},
        {"the neutral element as R", key, "membership", message, withR(neutral)},
        {"y = 0 as R", key, "membership", message, withR(QByteArray(32, '\0'))},
        {"a changed S", key, "membership", message,
         encodeKey(signatureBytes.first(63) + char(signatureBytes[63] ^ 1))},
    };
    for (const auto& input : cases) {
        EXPECT_FALSE(crypto.verify(input.key, input.purpose, input.message, input.signature))
            << input.name;
    }
}

TEST(DeviceCrypto, KeyTextsTrustIdsSeedsAndSigningFailures) {
    const QByteArray bytes = hexBytes("fbff");
    EXPECT_EQ(encodeKey(bytes), "-_8");
    EXPECT_EQ(decodeKey(u"-_8").value(), bytes);
    EXPECT_EQ(decodeKey(u"-_8=").value(), bytes);
    for (const char* text : {"-_8==", "+/8=", "-_=8", "A", "-_8 "}) {
        EXPECT_EQ(decodeKey(QString::fromLatin1(text)).error().code, "invalid_key_text") << text;
    }

    const QString first = randomTrustId();
    const QString second = randomTrustId();
    EXPECT_NE(first, second);
    for (const QString& id : {first, second}) {
        EXPECT_EQ(id.size(), 64);
        EXPECT_EQ(id, id.toLower());
        EXPECT_EQ(QByteArray::fromHex(id.toLatin1()).toHex(), id.toLatin1());
    }

    const DeviceCrypto crypto;
    auto seed = crypto.createSeed().value();
    ASSERT_EQ(seed.length(), 32);
    const QString key =
        seed.use([&](QByteArrayView view) { return crypto.publicKey(view).value(); });
    const QString signature =
        seed.use([&](QByteArrayView view) { return crypto.sign(view, u"hello", {}).value(); });
    EXPECT_TRUE(crypto.verify(key, u"hello", {}, signature));
    EXPECT_NE(crypto.createSeed().value().copyBytes(), seed.copyBytes());

    const QByteArray known = decodeKey(QString::fromLatin1(kSeedText)).value();
    using Kind = DeviceCryptoFailure::Kind;
    EXPECT_EQ(crypto.sign(known, u"Hello", {}).error(),
              (DeviceCryptoFailure{Kind::protocol, "invalid_hash_purpose"}));
    EXPECT_EQ(crypto.sign(known, u"hello", CanonicalMap{{"n", 1}}).error(),
              (DeviceCryptoFailure{Kind::protocol, "unsupported_json_value"}));
    EXPECT_EQ(crypto.sign(known.first(31), u"hello", {}).error(),
              (DeviceCryptoFailure{Kind::primitive, "invalid_seed"}));
    EXPECT_EQ(crypto.publicKey(known + 'x').error().code, "invalid_seed");
}

}  // namespace
}  // namespace brimwell::desktop::trust
