#include "corvel_domain/security/secret_bytes.h"

#include "corvel_domain/core/domain_error.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <sstream>

namespace corvel::domain {
namespace {

void expectDisposedError(const std::function<void()>& call) {
    try {
        call();
        FAIL() << "expected a state error";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Secret material is no longer available."));
    }
}

TEST(SecretBytesTest, HoldsItsOwnCopyAndLendsIt) {
    QByteArray source("key material");
    SecretBytes secret = SecretBytes::fromBytes(source);
    source[0] = 'X';
    EXPECT_EQ(secret.copyBytes(), QByteArray("key material"));
    EXPECT_EQ(secret.length(), 12);
    EXPECT_EQ(secret.use([](QByteArrayView bytes) { return bytes.size() + 1; }), 13);
    EXPECT_EQ(
        secret.use([](QByteArrayView bytes) { return QByteArray(bytes.data(), bytes.size()); }),
        QByteArray("key material"));

    const SecretBytes utf8 = SecretBytes::fromUtf8(QString::fromUtf16(u"p\u00e4ss"));
    EXPECT_EQ(utf8.copyBytes(), QByteArray("p\xc3\xa4ss"));

    const SecretBytes empty = SecretBytes::fromUtf8(QString());
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.toString(), QStringLiteral("SecretBytes(redacted, disposed: false)"));
}

TEST(SecretBytesTest, DisposalIsFinalAndRepeatable) {
    SecretBytes secret = SecretBytes::fromUtf8(QStringLiteral("passphrase"));
    const QByteArray kept = secret.copyBytes();
    secret.dispose();
    EXPECT_EQ(secret.toString(), QStringLiteral("SecretBytes(redacted, disposed: true)"));
    expectDisposedError([&] { secret.length(); });
    expectDisposedError([&] { secret.copyBytes(); });
    expectDisposedError([&] { secret.use([](QByteArrayView) { return 0; }); });
    secret.dispose();
    EXPECT_EQ(kept, QByteArray("passphrase"));
}

TEST(SecretBytesTest, MovingHandsTheBytesOverAndDisposesTheSource) {
    SecretBytes source = SecretBytes::fromUtf8(QStringLiteral("device secret"));
    SecretBytes target = std::move(source);
    EXPECT_EQ(target.copyBytes(), QByteArray("device secret"));
    expectDisposedError([&] { source.length(); });  // NOLINT(bugprone-use-after-move)

    SecretBytes replaced = SecretBytes::fromUtf8(QStringLiteral("old"));
    replaced = std::move(target);
    EXPECT_EQ(replaced.copyBytes(), QByteArray("device secret"));
}

TEST(SecretBytesTest, TextFormsNeverShowTheBytesOrTheirLength) {
    const SecretBytes secret = SecretBytes::fromUtf8(QStringLiteral("hunter2-hunter2"));
    QString debugText;
    QDebug(&debugText) << secret;
    std::ostringstream streamText;
    streamText << secret;
    for (const QString& text :
         {secret.toString(), debugText, QString::fromStdString(streamText.str())}) {
        EXPECT_TRUE(text.contains(QStringLiteral("SecretBytes(redacted, disposed: false)")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("hunter"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("15"))) << text.toStdString();
    }
}

}  // namespace
}  // namespace corvel::domain
