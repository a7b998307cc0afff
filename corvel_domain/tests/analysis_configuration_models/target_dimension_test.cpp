#include "corvel_domain/analysis_configuration_models/target_dimension.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

std::optional<QString> key(const char* text) {
    return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
}

TEST(TargetDimensionTest, RebuildsStoredDimensions) {
    struct Case {
        const char* kind;
        const char* key;
        TargetDimensionKind expectedKind;
    };
    const Case cases[] = {
        {"overall", nullptr, TargetDimensionKind::overall},
        {"month", "09", TargetDimensionKind::month},
        {"month", "12", TargetDimensionKind::month},
        {"season", "peak.summer", TargetDimensionKind::season},
        {"season", "abc", TargetDimensionKind::season},
        {"dayClassification", "weekend_night-2", TargetDimensionKind::dayClassification},
        {"dateTag", "018f1f6e-3b2a-7c4d-8e5f-0123456789ab", TargetDimensionKind::dateTag},
    };
    for (const Case& c : cases) {
        const auto dimension =
            TargetDimension::fromPersisted(QString::fromLatin1(c.kind), key(c.key));
        ASSERT_TRUE(dimension.has_value()) << c.kind << " " << (c.key ? c.key : "null");
        EXPECT_EQ(dimension->kind(), c.expectedKind);
        EXPECT_EQ(dimension->key(), key(c.key));
    }
    EXPECT_EQ(TargetDimension::fromPersisted(u"month", key("09")).value(),
              TargetDimension::month(9));
}

TEST(TargetDimensionTest, RefusesStoredPairsThatFitNoKind) {
    struct Case {
        const char* kind;
        const char* key;
        DomainErrorKind errorKind;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"overall", "x", DomainErrorKind::format, "", "invalid_target_dimension"},
        {"month", "1", DomainErrorKind::format, "", "invalid_target_dimension"},
        {"month", "00", DomainErrorKind::format, "", "invalid_target_dimension"},
        {"month", "13", DomainErrorKind::format, "", "invalid_target_dimension"},
        {"month", nullptr, DomainErrorKind::format, "", "invalid_target_dimension"},
        {"season", nullptr, DomainErrorKind::format, "", "invalid_target_dimension"},
        {"dateTag", nullptr, DomainErrorKind::format, "", "invalid_target_dimension"},
        {"season", "ab", DomainErrorKind::argument, "stableId", "invalid stable ID"},
        {"season", "Summer", DomainErrorKind::argument, "stableId", "invalid stable ID"},
        {"dayClassification", "1st", DomainErrorKind::argument, "stableId", "invalid stable ID"},
        {"dateTag", "018F1F6E-3B2A-7C4D-8E5F-0123456789AB", DomainErrorKind::format, "",
         "Invalid canonical UUIDv7 domain ID."},
        {"Overall", nullptr, DomainErrorKind::argument, "kindName",
         "Unknown target dimension kind."},
    };
    for (const Case& c : cases) {
        const auto dimension =
            TargetDimension::fromPersisted(QString::fromLatin1(c.kind), key(c.key));
        ASSERT_FALSE(dimension.has_value()) << c.kind << " " << (c.key ? c.key : "null");
        EXPECT_EQ(dimension.error().kind(), c.errorKind) << c.kind;
        EXPECT_EQ(dimension.error().name(), QString::fromLatin1(c.name)) << c.kind;
        EXPECT_EQ(dimension.error().message(), QString::fromLatin1(c.message)) << c.kind;
    }
    EXPECT_FALSE(TargetDimension::fromPersisted(u"season", QString(65, QChar(u'a'))).has_value());
    EXPECT_TRUE(TargetDimension::fromPersisted(u"season", QString(64, QChar(u'a'))).has_value());
}

TEST(TargetDimensionTest, MonthKeysAreTwoDigitsAndComparedByKindAndKey) {
    EXPECT_EQ(TargetDimension::month(9).key(), QStringLiteral("09"));
    EXPECT_EQ(TargetDimension::month(9), TargetDimension::month(9));
    EXPECT_NE(TargetDimension::month(9), TargetDimension::month(10));
    EXPECT_NE(TargetDimension::month(1), TargetDimension::overall());
    // Same key text, different kind.
    EXPECT_NE(TargetDimension::fromPersisted(u"season", key("peak")).value(),
              TargetDimension::fromPersisted(u"dayClassification", key("peak")).value());

    for (const int month : {0, 13}) {
        try {
            TargetDimension::month(month);
            FAIL() << "expected an argument error for " << month;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.name(), QStringLiteral("month"));
            EXPECT_EQ(error.message(), QStringLiteral("must be between 1 and 12"));
        }
    }
}

}  // namespace
}  // namespace corvel::domain
