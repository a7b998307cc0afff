#include "corvel_domain/contracts/feedback/ocr_feedback_identity.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvel::domain {
namespace {

const QString kClient = QStringLiteral("018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b");

TEST(OcrFeedbackIdentityTest, FirstOpeningStoresOneIdentityThatLaterOpeningsReturn) {
    InMemorySupportSlot slot;
    const auto first = OcrFeedbackIdentity::open(slot);
    ASSERT_TRUE(first.has_value());
    const QString stored = **slot.read();
    const auto second = OcrFeedbackIdentity::open(slot);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->clientId(), first->clientId());
    EXPECT_EQ(second->authorization(), first->authorization());
    EXPECT_EQ(**slot.read(), stored);
    EXPECT_TRUE(first->authorization().startsWith(QStringLiteral("Bearer ")));
    EXPECT_EQ(first->authorization().size(), 7 + 43);
    EXPECT_EQ(first->tokenHash().size(), 64);
    EXPECT_FALSE(first->toString().contains(first->authorization().mid(7)));
}

TEST(OcrFeedbackIdentityTest, ConcurrentFirstOpeningsEndWithTheSameIdentity) {
    for (int round = 0; round < 20; ++round) {
        InMemorySupportSlot slot;
        std::optional<QString> a;
        std::optional<QString> b;
        std::thread ta([&] { a = OcrFeedbackIdentity::open(slot)->authorization(); });
        std::thread tb([&] { b = OcrFeedbackIdentity::open(slot)->authorization(); });
        ta.join();
        tb.join();
        ASSERT_TRUE(a.has_value() && b.has_value());
        EXPECT_EQ(*a, *b);
    }
}

TEST(OcrFeedbackIdentityTest, RefusesMalformedStoredTextsWithoutRepairing) {
    const QString token(43, QLatin1Char('t'));
    const QList<QString> texts{
        QStringLiteral(R"({"version":1,"client_id":"%1","token":"%2","x":1})").arg(kClient, token),
        QStringLiteral(R"({"version":"1","client_id":"%1","token":"%2"})").arg(kClient, token),
        QStringLiteral(R"({"version":2,"client_id":"%1","token":"%2"})").arg(kClient, token),
        QStringLiteral(R"({"version":1,"client_id":"%1","token":"%2"})")
            .arg(kClient, token.left(42)),
        QStringLiteral(R"({"version":1,"client_id":"not-an-id","token":"%1"})").arg(token),
        QStringLiteral("[]"),
        QString(1025, QLatin1Char(' ')),
    };
    for (const QString& text : texts) {
        InMemorySupportSlot slot;
        ASSERT_TRUE(*slot.compareAndSet(std::nullopt, text));
        const auto identity = OcrFeedbackIdentity::open(slot);
        ASSERT_FALSE(identity.has_value()) << text.toStdString();
        EXPECT_EQ(identity.error().message(),
                  QStringLiteral("Private feedback identity is unavailable."));
        EXPECT_EQ(**slot.read(), text);
    }
    InMemorySupportSlot valid;
    ASSERT_TRUE(*valid.compareAndSet(
        std::nullopt,
        QStringLiteral(R"({"version":1,"client_id":"%1","token":"%2"})").arg(kClient, token)));
    EXPECT_EQ(OcrFeedbackIdentity::open(valid)->authorization(), QStringLiteral("Bearer ") + token);
}

}  // namespace
}  // namespace corvel::domain
