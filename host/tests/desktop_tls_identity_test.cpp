#include "host/desktop_tls_identity.h"
#include "host/session_certificate.h"
#include "host/tests/host_test_support.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodReply;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

// Runs the openssl command line on `input` and gives its standard output.
QByteArray openssl(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start("openssl", arguments);
    if (!process.waitForStarted(10000)) {
        return "<openssl did not start>";
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

struct CertificateDates {
    qint64 notBefore = 0;
    qint64 notAfter = 0;
    int serialOctets = 0;
    bool serialNegative = true;
};

CertificateDates datesOf(const QByteArray& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    X509* certificate = d2i_X509(nullptr, &bytes, der.size());
    CertificateDates dates;
    if (certificate == nullptr) {
        return dates;
    }
    const auto seconds = [](const ASN1_TIME* time) {
        struct tm parts {};
        ASN1_TIME_to_tm(time, &parts);
        return static_cast<qint64>(timegm(&parts));
    };
    dates.notBefore = seconds(X509_get0_notBefore(certificate));
    dates.notAfter = seconds(X509_get0_notAfter(certificate));
    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
    dates.serialOctets = ASN1_STRING_length(serial);
    dates.serialNegative = ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER;
    X509_free(certificate);
    return dates;
}

class TlsIdentityChannel : public ::testing::Test {
protected:
    std::optional<MethodReply> call(const QString& method, const StandardValue& arguments = {}) {
        return testing::invokeAndWait(messenger.appSide(), DesktopTLSIdentity::channelName, method,
                                      arguments);
    }
    QByteArray entry(const MethodReply& reply, const char* key) {
        const StandardMap* map = reply.value().toMap();
        const StandardValue* value = map ? map->find(QString::fromLatin1(key)) : nullptr;
        return value && value->toBytes() ? *value->toBytes() : QByteArray();
    }
    EngineMessenger messenger;
};

TEST_F(TlsIdentityChannel, CreatesASelfSignedLocalhostCertificateWithItsKey) {
    // 12:00:00.5 rounds up: the certificate runs from 11:59:01 to 13:00:01.
    const auto createdAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::hours(482000)).count() +
        500));
    const qint64 created =
        std::chrono::duration_cast<std::chrono::seconds>(createdAt.time_since_epoch()).count() + 1;
    DesktopTLSIdentity identity(messenger.hostSide(), DesktopBuildProfile::production(),
                                [createdAt] { return createdAt; });
    EXPECT_EQ(call("ready"), MethodReply::success(true));
    const auto reply = call("create");
    ASSERT_TRUE(reply && reply->isSuccess()) << ::testing::PrintToString(*reply);
    ASSERT_EQ(reply->value().toMap()->size(), 3);
    const QByteArray pem = entry(*reply, "certificate");
    const QByteArray key = entry(*reply, "privateKey");
    const QByteArray der = entry(*reply, "der");
    EXPECT_TRUE(pem.startsWith("-----BEGIN CERTIFICATE-----\n"));
    EXPECT_TRUE(pem.endsWith("\n-----END CERTIFICATE-----"));
    EXPECT_TRUE(key.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_TRUE(key.endsWith("\n-----END PRIVATE KEY-----"));
    QByteArray body = pem;
    body.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    for (const QByteArray& line : pem.split('\n')) {
        EXPECT_LE(line.size(), 64);
    }
    EXPECT_EQ(QByteArray::fromBase64(body.replace('\n', "")), der);

    const QString text = QString::fromUtf8(openssl({"x509", "-text", "-noout"}, pem + '\n'));
    EXPECT_TRUE(text.contains("Version: 3 (0x2)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Signature Algorithm: ecdsa-with-SHA256"));
    EXPECT_TRUE(text.contains("Issuer: CN = Brimwell Session"));
    EXPECT_TRUE(text.contains("Subject: CN = Brimwell Session"));
    EXPECT_TRUE(text.contains("ASN1 OID: prime256v1"));
    EXPECT_TRUE(text.contains("X509v3 Basic Constraints: critical"));
    EXPECT_TRUE(text.contains("X509v3 Key Usage: critical\n                Digital Signature\n"));
    EXPECT_TRUE(
        text.contains("X509v3 Subject Alternative Name: \n                DNS:localhost\n"));
    EXPECT_FALSE(text.contains("IP Address"));
    EXPECT_FALSE(text.contains("Key Identifier"));
    EXPECT_FALSE(text.contains("Extended Key Usage"));

    // The exact extensions, in order: an empty basicConstraints, keyUsage
    // digitalSignature with 7 unused bits, and one dNSName.
    const qsizetype basic = der.indexOf(QByteArray::fromHex("0603551d130101ff04023000"));
    const qsizetype usage =
        der.indexOf(QByteArray::fromHex("0603551d0f0101ff0404030207"
                                        "80"));
    const qsizetype names =
        der.indexOf(QByteArray::fromHex("0603551d11040d300b8209") + "localhost");
    EXPECT_GT(basic, 0);
    EXPECT_GT(usage, basic);
    EXPECT_GT(names, usage);
    EXPECT_EQ(der.count(QByteArray::fromHex("0603551d")), 3);
    // The common name is a UTF8String (tag 12) in subject and issuer alike.
    EXPECT_EQ(der.count(QByteArray::fromHex("0c10") + "Brimwell Session"), 2);

    const CertificateDates dates = datesOf(der);
    EXPECT_EQ(dates.notAfter - dates.notBefore, 3660);
    EXPECT_EQ(dates.notBefore, created - 60);
    EXPECT_GT(dates.serialOctets, 0);
    EXPECT_LE(dates.serialOctets, 20);
    EXPECT_FALSE(dates.serialNegative);

    const QByteArray keyPublic = openssl({"pkey", "-pubout"}, key + '\n');
    const QByteArray certificatePublic = openssl({"x509", "-pubkey", "-noout"}, pem + '\n');
    EXPECT_TRUE(keyPublic.startsWith("-----BEGIN PUBLIC KEY-----"));
    EXPECT_EQ(keyPublic, certificatePublic);
}

TEST_F(TlsIdentityChannel, EveryIdentityIsNewAndNamedForTheFlavour) {
    DesktopTLSIdentity identity(messenger.hostSide(), DesktopBuildProfile::development());
    const auto first = call("create");
    const auto second = call("create");
    ASSERT_TRUE(first && first->isSuccess() && second && second->isSuccess());
    EXPECT_NE(entry(*first, "der"), entry(*second, "der"));
    EXPECT_NE(entry(*first, "privateKey"), entry(*second, "privateKey"));
    const QString text = QString::fromUtf8(openssl(
        {"x509", "-noout", "-subject", "-issuer", "-serial"}, entry(*first, "certificate") + '\n'));
    EXPECT_TRUE(text.contains("subject=CN = Brimwell Development Session")) << text.toStdString();
    EXPECT_TRUE(text.contains("issuer=CN = Brimwell Development Session"));
    const QString other = QString::fromUtf8(
        openssl({"x509", "-noout", "-serial"}, entry(*second, "certificate") + '\n'));
    EXPECT_FALSE(text.contains(other.trimmed()));
    // Signed by its own key: the certificate verifies against itself.
    QTemporaryDir dir;
    QFile file(dir.filePath("session.pem"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(entry(*first, "certificate") + '\n');
    file.close();
    const QByteArray verified = openssl(
        {"verify", "-CAfile", file.fileName(), "-partial_chain", "-no_check_time", file.fileName()},
        {});
    EXPECT_TRUE(verified.contains(": OK")) << verified.toStdString();
}

TEST_F(TlsIdentityChannel, MalformedCallsAndAMissingFlavour) {
    const MethodReply invalid =
        testing::errorReply("invalid_request", "TLS identity request is unavailable.");
    {
        DesktopTLSIdentity identity(messenger.hostSide(), DesktopBuildProfile::production());
        EXPECT_EQ(call("ready", StandardMap{}), invalid);
        EXPECT_EQ(call("create", false), invalid);
        EXPECT_EQ(call("rotate"), invalid);
    }
    DesktopTLSIdentity identity(messenger.hostSide(), std::nullopt);
    EXPECT_EQ(call("ready"), MethodReply::success(true));
    EXPECT_EQ(call("create"),
              testing::errorReply("identity_unavailable", "TLS identity is unavailable."));
}

}  // namespace
}  // namespace brimwell::host
