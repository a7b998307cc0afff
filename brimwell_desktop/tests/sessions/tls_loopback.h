#pragma once

// Real TLS 1.3 connections on loopback for the session tests: a self-signed
// P-256 certificate made here, a listening socket and connected pairs.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace brimwell::desktop::sessions::testing {

struct TestCertificate {
    QByteArray certificate;  // PEM
    QByteArray privateKey;   // PEM
    QByteArray der;
};

inline QByteArray opensslBioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// A fresh self-signed certificate, valid for an hour, with its key.
inline TestCertificate makeTestCertificate(const char* name = "brimwell-session-test") {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) {
        throw std::runtime_error("test certificate");
    }
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    X509_sign(cert, key, EVP_sha256());

    TestCertificate made;
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, cert);
    made.certificate = opensslBioBytes(pem);
    BIO_free(pem);
    BIO* keyPem = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyPem, key, nullptr, nullptr, 0, nullptr, nullptr);
    made.privateKey = opensslBioBytes(keyPem);
    BIO_free(keyPem);
    unsigned char* der = nullptr;
    const int derSize = i2d_X509(cert, &der);
    made.der = QByteArray(reinterpret_cast<const char*>(der), derSize);
    OPENSSL_free(der);
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline QSslConfiguration clientTlsConfiguration(QList<QByteArray> alpn = {"brimwell-sync/1"},
                                                QSsl::SslProtocol protocol = QSsl::TlsV1_3OrLater) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(protocol);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setCaCertificates({});
    config.setAllowedNextProtocols(alpn);
    return config;
}

// A TLS 1.3 listener on loopback that offers "brimwell-sync/1".
class TestTlsListener {
public:
    explicit TestTlsListener(TestCertificate identity = makeTestCertificate())
        : identity_(std::move(identity)) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setProtocol(QSsl::TlsV1_3OrLater);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setLocalCertificate(QSslCertificate(identity_.certificate, QSsl::Pem));
        config.setPrivateKey(QSslKey(identity_.privateKey, QSsl::Ec, QSsl::Pem));
        config.setAllowedNextProtocols({"brimwell-sync/1"});
        server_.setSslConfiguration(config);
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("listen");
        }
    }
    quint16 port() const { return server_.serverPort(); }
    const TestCertificate& identity() const { return identity_; }
    QSslServer& server() { return server_; }

    // A connected pair: the client's socket and the server's, both encrypted.
    std::pair<std::unique_ptr<QSslSocket>, std::unique_ptr<QSslSocket>> connectPair() {
        auto client = std::make_unique<QSslSocket>();
        client->setSslConfiguration(clientTlsConfiguration());
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port());
        std::unique_ptr<QSslSocket> accepted;
        const bool ok = spinUntil([&] {
            if (!accepted && server_.hasPendingConnections()) {
                accepted.reset(static_cast<QSslSocket*>(server_.nextPendingConnection()));
                accepted->setParent(nullptr);
            }
            return accepted && client->isEncrypted();
        });
        if (!ok) {
            throw std::runtime_error("tls pair");
        }
        return {std::move(client), std::move(accepted)};
    }

private:
    TestCertificate identity_;
    QSslServer server_;
};

}  // namespace brimwell::desktop::sessions::testing
