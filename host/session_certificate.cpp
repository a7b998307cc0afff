#include "host/session_certificate.h"

#include "corvel_base/crypto/secure_random.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace brimwell::host {

namespace {

template <auto Free>
struct OpenSslDeleter {
    template <typename T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
using SessionKey = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using SessionX509 = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using SessionName = std::unique_ptr<X509_NAME, OpenSslDeleter<X509_NAME_free>>;
using SessionBignum = std::unique_ptr<BIGNUM, OpenSslDeleter<BN_free>>;
using SessionInteger = std::unique_ptr<ASN1_INTEGER, OpenSslDeleter<ASN1_INTEGER_free>>;
using SessionExtension = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION_free>>;
using SessionBio = std::unique_ptr<BIO, OpenSslDeleter<BIO_free_all>>;

// The PEM text in the BIO, without the line feed OpenSSL puts after the end line.
QByteArray sessionPemText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray text(data, size);
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    return text;
}

// Halves away from zero, to whole seconds.
time_t sessionRoundedSeconds(std::chrono::system_clock::time_point instant) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    const auto seconds = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
    return static_cast<time_t>(seconds);
}

bool addSessionExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const SessionExtension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

}  // namespace

SessionIdentity::SessionIdentity(QByteArray certificatePem, QByteArray privateKeyPem,
                                 QByteArray der)
    : certificatePem_(std::move(certificatePem)),
      privateKeyPem_(std::move(privateKeyPem)),
      der_(std::move(der)) {}

SessionIdentity::~SessionIdentity() {
    // data() would copy a shared buffer; only a buffer held here alone is ours to wipe.
    if (!privateKeyPem_.isEmpty() && privateKeyPem_.isDetached()) {
        OPENSSL_cleanse(privateKeyPem_.data(), static_cast<size_t>(privateKeyPem_.size()));
    }
}

bool SessionIdentity::available() {
    static const bool canMakeKeys = [] {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
        EVP_PKEY_CTX_free(context);
        return context != nullptr;
    }();
    return canMakeKeys;
}

std::expected<SessionIdentity, QString> SessionIdentity::create(
    DesktopBuildProfile flavour, std::chrono::system_clock::time_point createdAt) {
    const auto fail = [](const char* step) { return std::unexpected(QString::fromLatin1(step)); };
    const SessionKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        return fail("key");
    }
    const QByteArray commonName = flavour.value() == DesktopBuildProfile::Case::production
                                      ? QByteArrayLiteral("Brimwell Session")
                                      : QByteArrayLiteral("Brimwell Development Session");
    const SessionName name(X509_NAME_new());
    if (!name ||
        X509_NAME_add_entry_by_NID(name.get(), NID_commonName, V_ASN1_UTF8STRING,
                                   reinterpret_cast<const unsigned char*>(commonName.constData()),
                                   static_cast<int>(commonName.size()), -1, 0) != 1) {
        return fail("name");
    }
    const time_t now = sessionRoundedSeconds(createdAt);
    // 20 random octets as an unsigned number: leading zeros drop out and the
    // encoder adds a zero octet when the first one has its high bit set.
    const QByteArray random = corvel::base::secureRandomBytes(20);
    const SessionBignum serialNumber(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(random.constData()), 20, nullptr));
    const SessionInteger serial(serialNumber ? BN_to_ASN1_INTEGER(serialNumber.get(), nullptr)
                                             : nullptr);
    const SessionX509 certificate(X509_new());
    if (!certificate || !serial || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
        X509_set_serialNumber(certificate.get(), serial.get()) != 1 ||
        X509_set_issuer_name(certificate.get(), name.get()) != 1 ||
        X509_set_subject_name(certificate.get(), name.get()) != 1 ||
        ASN1_TIME_set(X509_getm_notBefore(certificate.get()), now - 60) == nullptr ||
        ASN1_TIME_set(X509_getm_notAfter(certificate.get()), now + 3600) == nullptr ||
        X509_set_pubkey(certificate.get(), key.get()) != 1) {
        return fail("certificate");
    }
    if (!addSessionExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addSessionExtension(certificate.get(), NID_key_usage, "critical,digitalSignature") ||
        !addSessionExtension(certificate.get(), NID_subject_alt_name, "DNS:localhost")) {
        return fail("extensions");
    }
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
        return fail("signature");
    }
    unsigned char* derBytes = nullptr;
    const int derSize = i2d_X509(certificate.get(), &derBytes);
    if (derSize <= 0) {
        return fail("der");
    }
    QByteArray der(reinterpret_cast<const char*>(derBytes), derSize);
    OPENSSL_free(derBytes);

    const SessionBio certificateText(BIO_new(BIO_s_mem()));
    // The key's text stays in memory that OpenSSL wipes when it is freed.
    const SessionBio keyText(BIO_new(BIO_s_secmem()));
    if (!certificateText || !keyText ||
        PEM_write_bio_X509(certificateText.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
        return fail("pem");
    }
    return SessionIdentity(sessionPemText(certificateText.get()), sessionPemText(keyText.get()),
                           std::move(der));
}

}  // namespace brimwell::host
