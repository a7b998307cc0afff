#include "corvel_domain/core/domain_id.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QList>
#include <QSet>

namespace corvel::domain {
namespace {

TEST(DomainIdTest, ParsesOnlyCanonicalLowerCaseVersion7Text) {
    const QString valid = QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-0123456789ab");
    ASSERT_TRUE(DomainId::tryParse(valid).has_value());
    EXPECT_EQ(DomainId::parse(valid)->text(), valid);

    const QStringList refused{
        QStringLiteral("018F1F6E-3B2A-7C4D-8E5F-0123456789AB"),    // upper case
        QStringLiteral("018f1f6e-3b2a-4c4d-8e5f-0123456789ab"),    // version 4
        QStringLiteral("018f1f6e-3b2a-7c4d-ce5f-0123456789ab"),    // variant c
        QStringLiteral("{018f1f6e-3b2a-7c4d-8e5f-0123456789ab}"),  // braces
        QStringLiteral("018f1f6e3b2a-7c4d-8e5f-0123456789ab"),     // missing dash
        QStringLiteral(" 018f1f6e-3b2a-7c4d-8e5f-0123456789ab"),   // not trimmed
        QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-0123456789a"),     // too short
        QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-0123456789ag"),    // not hex
        QString(),
    };
    for (const QString& text : refused) {
        EXPECT_FALSE(DomainId::tryParse(text).has_value()) << text.toStdString();
        const auto parsed = DomainId::parse(text);
        ASSERT_FALSE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(parsed.error().kind(), DomainErrorKind::format);
        EXPECT_EQ(parsed.error().message(), QStringLiteral("Invalid canonical UUIDv7 domain ID."));
    }
}

TEST(DomainIdTest, OrdersEqualsAndHashesByText) {
    const auto a = *DomainId::parse(u"018f1f6e-3b2a-7c4d-8e5f-0123456789ab");
    const auto b = *DomainId::parse(u"018f1f6e-3b2a-7c4d-8e5f-0123456789ac");
    const auto a2 = *DomainId::parse(u"018f1f6e-3b2a-7c4d-8e5f-0123456789ab");
    EXPECT_LT(a.compareTo(b), 0);
    EXPECT_GT(b.compareTo(a), 0);
    EXPECT_EQ(a.compareTo(a2), 0);
    EXPECT_TRUE(a < b);
    EXPECT_EQ(a, a2);
    EXPECT_EQ(QSet<DomainId>({a, b, a2}).size(), 2);
}

}  // namespace
}  // namespace corvel::domain
