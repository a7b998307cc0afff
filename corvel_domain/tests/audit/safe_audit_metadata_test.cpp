#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/audit/audit_kinds.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using Entries = QList<SafeAuditMetadata::Entry>;

bool accepts(const QString& key, const QString& value) {
    return SafeAuditMetadata::tryCreate({{key, value}}).has_value();
}

TEST(SafeAuditMetadataTest, KeepsAcceptedEntriesInTheirInputOrder) {
    const Entries entries{{QStringLiteral("result"), QStringLiteral("ok")},
                          {QStringLiteral("operation"), QStringLiteral("replace_allocation")},
                          {QStringLiteral("cost_default_category"), QStringLiteral("utilities")}};
    const auto metadata = SafeAuditMetadata::tryCreate(entries);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->entries(), entries);
    EXPECT_EQ(metadata->value(QStringLiteral("operation")), QStringLiteral("replace_allocation"));
    EXPECT_FALSE(metadata->value(QStringLiteral("method")).has_value());

    const auto empty = SafeAuditMetadata::tryCreate({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->entries().isEmpty());
}

TEST(SafeAuditMetadataTest, AcceptsAtMostTwelveEntries) {
    const QStringList keys{
        "operation",         "reason_code",        "record_count", "result", "retry_count",
        "schema_version",    "allocation_version", "member_count", "method", "new_fingerprint",
        "prior_fingerprint", "source_link_count",  "stage_b_count"};
    Entries entries;
    for (const QString& key : keys) {
        entries.append({key, QStringLiteral("1")});
    }
    EXPECT_FALSE(SafeAuditMetadata::tryCreate(entries).has_value());
    entries.removeLast();
    EXPECT_TRUE(SafeAuditMetadata::tryCreate(entries).has_value());
}

TEST(SafeAuditMetadataTest, AppliesTheValuePolicy) {
    struct Case {
        const char* key;
        QString value;
        bool accepted;
    };
    const Case cases[] = {
        {"result", QString(80, QChar(u'a')), true},
        {"result", QString(81, QChar(u'a')), false},
        {"result", QString(), false},
        {"cost_default_category", QStringLiteral("expenses"), true},
        {"cost_default_category", QStringLiteral("Expenses"), false},
        {"cost_default_category", QStringLiteral("repairs"), false},
        {"result", QStringLiteral("a/b"), false},
        {"result", QStringLiteral("a\\b"), false},
        {"result", QStringLiteral("a\nb"), false},
        {"result", QStringLiteral("a\rb"), false},
        {"reason_code", QStringLiteral("REFRESH_TOKEN"), false},
        {"reason_code", QStringLiteral("has_Secret"), false},
        {"operation", QStringLiteral("SELECT x"), false},
        {"operation", QStringLiteral("bulk select all"), false},
        {"operation", QStringLiteral("selected"), true},
        {"operation", QStringLiteral("selectall"), true},
        {"operation", QStringLiteral("select"), true},
        {"display_name", QStringLiteral("Beach house"), false},  // not an allowed key
        {"Result", QStringLiteral("ok"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accepts(QString::fromLatin1(c.key), c.value), c.accepted)
            << c.key << "=" << c.value.toStdString();
    }
}

TEST(SafeAuditMetadataTest, RefusesTheWholeMapForOneBadEntryOrARepeatedKey) {
    EXPECT_FALSE(SafeAuditMetadata::tryCreate({{QStringLiteral("result"), QStringLiteral("ok")},
                                               {QStringLiteral("method"), QStringLiteral("a/b")}})
                     .has_value());
    EXPECT_FALSE(SafeAuditMetadata::tryCreate({{QStringLiteral("result"), QStringLiteral("ok")},
                                               {QStringLiteral("result"), QStringLiteral("no")}})
                     .has_value());
}

TEST(AuditKindsTest, StoredNamesReadBackExactly) {
    for (int i = 0; i <= static_cast<int>(AuditActionKind::propertyUseProfileArchived); ++i) {
        const auto kind = static_cast<AuditActionKind>(i);
        EXPECT_EQ(auditActionKindFromName(auditActionKindName(kind)), kind) << i;
    }
    for (int i = 0; i <= static_cast<int>(AuditActorKind::system); ++i) {
        const auto kind = static_cast<AuditActorKind>(i);
        EXPECT_EQ(auditActorKindFromName(auditActorKindName(kind)), kind) << i;
    }
    EXPECT_EQ(auditActionKindName(AuditActionKind::settingsUpdated),
              QStringLiteral("settingsUpdated"));
    EXPECT_FALSE(auditActionKindFromName(u"settings_updated").has_value());
}

}  // namespace
}  // namespace corvel::domain
