#include "corvel_domain/backup/catalog/backup_content_catalog.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QSet>

namespace corvel::domain {
namespace {

TEST(BackupContentCatalogTest, LooksClassesUpByExactId) {
    const BackupContentClass* stay = BackupContentCatalog::byId(u"entity.stay");
    ASSERT_NE(stay, nullptr);
    EXPECT_EQ(stay->recordName(), QStringLiteral("stay"));
    EXPECT_EQ(stay->decision(), BackupCatalogDecision::includeMinimized);
    EXPECT_EQ(stay->retention(), BackupRetentionClass::authoritative);
    EXPECT_EQ(stay->reference(), QStringLiteral("Sections 04/07"));

    EXPECT_EQ(BackupContentCatalog::byId(u"ENTITY.STAY"), nullptr);
    EXPECT_EQ(BackupContentCatalog::byId(u"entity.stay "), nullptr);
    EXPECT_EQ(BackupContentCatalog::byId(u"entity.guest"), nullptr);
    EXPECT_EQ(BackupContentCatalog::byId(u""), nullptr);

    const BackupContentClass* secrets = BackupContentCatalog::byId(u"secret.credentials_and_keys");
    ASSERT_NE(secrets, nullptr);
    EXPECT_EQ(secrets->decision(), BackupCatalogDecision::exclude);
    EXPECT_EQ(secrets->retention(), BackupRetentionClass::ephemeral);
    const BackupContentClass* candidates =
        BackupContentCatalog::byId(u"entity.document_candidate_field");
    ASSERT_NE(candidates, nullptr);
    EXPECT_EQ(candidates->decision(), BackupCatalogDecision::conditional);
}

TEST(BackupContentCatalogTest, HoldsFortyNineRecordClassesThenPayloadsThenExclusions) {
    const auto& all = BackupContentCatalog::classes();
    ASSERT_EQ(all.size(), 58);
    QSet<QString> ids;
    for (qsizetype i = 0; i < all.size(); ++i) {
        ids.insert(all[i].id());
        const bool entity = all[i].id().startsWith(QStringLiteral("entity."));
        EXPECT_EQ(entity, i < 49) << all[i].id().toStdString();
        if (entity) {
            EXPECT_EQ(all[i].id(), QStringLiteral("entity.") + all[i].recordName());
            EXPECT_NE(all[i].decision(), BackupCatalogDecision::exclude);
        }
        // Exactly the last six may never be in a backup.
        EXPECT_EQ(all[i].decision() == BackupCatalogDecision::exclude, i >= 52)
            << all[i].id().toStdString();
    }
    EXPECT_EQ(ids.size(), 58);

    const auto entities = BackupContentCatalog::entityClasses();
    ASSERT_EQ(entities.size(), 49);
    EXPECT_EQ(entities.first().id(), QStringLiteral("entity.portfolio"));
    EXPECT_EQ(entities.last().id(), QStringLiteral("entity.audit_event"));
    EXPECT_EQ(all[49].id(), QStringLiteral("blob.attachment_revision_bytes"));
    EXPECT_EQ(all[49].recordName(), QStringLiteral("attachment_revision"));
}

TEST(BackupContentCatalogTest, WireTextsReadBack) {
    EXPECT_EQ(backupCatalogDecisionWireText(BackupCatalogDecision::includeMinimized),
              QStringLiteral("include-minimized"));
    EXPECT_EQ(backupRetentionClassWireText(BackupRetentionClass::externalUserControlled),
              QStringLiteral("external-user-controlled"));
    for (const auto decision :
         {BackupCatalogDecision::include, BackupCatalogDecision::conditional,
          BackupCatalogDecision::includeMinimized, BackupCatalogDecision::exclude}) {
        EXPECT_EQ(backupCatalogDecisionFromWireText(backupCatalogDecisionWireText(decision)),
                  decision);
    }
    EXPECT_EQ(backupCatalogDecisionFromWireText(u"includeMinimized"), std::nullopt);
    EXPECT_EQ(backupRetentionClassFromWireText(u"conditional-confirmed"),
              BackupRetentionClass::conditionalConfirmed);
}

}  // namespace
}  // namespace corvel::domain
