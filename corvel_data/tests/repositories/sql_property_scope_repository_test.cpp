#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::LocalDate;
using domain::PropertyRecord;
using domain::ScopeFailureKind;
using testing::scopeId;
using testing::scopeInstant;

class PropertyRepositoryTest : public testing::ScopeRepositoryTest {
protected:
    static constexpr char otherPortfolioText[] = "01890a5d-ac96-774b-bcce-b302099a8f00";

    domain::UpdatePropertyCommand updateCommand(const PropertyRecord& property, int expected,
                                                const QString& name = QStringLiteral("Renamed"),
                                                const char* at = "2025-04-03T10:00:00.000Z") {
        return domain::UpdatePropertyCommand{
            .portfolioId = portfolio,
            .propertyId = property.id,
            .displayName = name,
            .nickname = QStringLiteral(" Sunny "),
            .partialLocation = std::nullopt,
            .timeZoneId = QStringLiteral("Europe/London"),
            .activeFrom = std::nullopt,
            .activeTo = std::nullopt,
            .notes = std::nullopt,
            .displayOrder = 4,
            .expectedVersion = expected,
            .correlationId = scopeId(correlationText),
            .time = scopeInstant(at),
        };
    }

    domain::EntityLifecycleCommand restoreCommand(const DomainId& id, const char* at) {
        return domain::EntityLifecycleCommand{portfolio, id, scopeId(correlationText),
                                              scopeInstant(at)};
    }

    QStringList auditRows() {
        return query(
            "SELECT actor_kind, action_kind, entity_type, metadata_json FROM audit_events WHERE "
            "action_kind <> 'portfolioCreated' ORDER BY rowid");
    }

    // An attachment row of `portfolioId` for cover tests.
    DomainId attachment(const char* idText, const QString& portfolioId) {
        ok(
            db().run("INSERT INTO attachment_metadata (id, portfolio_id, content_hash, mime_type, "
                     "document_type, byte_count, relative_token, lifecycle, owner_kind, owner_id, "
                     "idempotency_key, created_at, updated_at) VALUES (?1, ?2, ?3, 'image/jpeg', "
                     "'receipt', 10, 'docs/' || ?1 || '.jpg', 'pending', 'unlinked', NULL, ?1, ?4, "
                     "?4)",
                     idText, portfolioId, QString(64, QLatin1Char('a')), createdText));
        return scopeId(idText);
    }

    domain::SavePropertyCoverAssociationCommand saveCover(const DomainId& property,
                                                          const DomainId& attachmentId,
                                                          int expected) {
        return domain::SavePropertyCoverAssociationCommand{
            portfolio,
            property,
            attachmentId,
            QStringLiteral(" Rental listing cover image "),
            expected,
            scopeId(correlationText),
            scopeInstant("2025-04-05T08:00:00.000Z")};
    }
};

TEST_F(PropertyRepositoryTest, CreationTrimsTheNameAndCommitsWithOneAuditEvent) {
    const PropertyRecord created = listing(QStringLiteral("  Sea View  "));
    EXPECT_EQ(created.display_name, QStringLiteral("Sea View"));
    EXPECT_EQ(created.version, 1);

    const auto read = scopes().propertyById(portfolio, created.id);
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.value().display_name, QStringLiteral("Sea View"));
    EXPECT_EQ(read.value().version, 1);
    EXPECT_EQ(read.value().created_at, scopeInstant(createdText));
    EXPECT_FALSE(read.value().nickname.has_value());

    EXPECT_EQ(query("SELECT display_name, currency_code, time_zone_id, source_listing_key, "
                    "created_at, updated_at, archived_at FROM properties"),
              QStringList{"Sea View|EUR|Europe/Lisbon|NULL|2025-04-01T09:00:00.000Z|"
                          "2025-04-01T09:00:00.000Z|NULL"});
    EXPECT_EQ(query("SELECT actor_kind, action_kind, entity_type, entity_id, correlation_id, "
                    "occurred_at, metadata_json FROM audit_events WHERE action_kind <> "
                    "'portfolioCreated'"),
              QStringList{QStringLiteral("user|propertyCreated|property|%1|%2|%3|{\"operation\":"
                                         "\"property_create\"}")
                              .arg(created.id.text(), QLatin1String(correlationText),
                                   QLatin1String(createdText))});
}

TEST_F(PropertyRepositoryTest, SecondUpdateFromTheSameVersionIsStaleAndWritesNothing) {
    const PropertyRecord created = listing(QStringLiteral("Sea View"));
    const auto first = scopes().updateProperty(updateCommand(created, 1));
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_EQ(first.value().version, 2);
    EXPECT_EQ(first.value().display_name, QStringLiteral("Renamed"));
    EXPECT_EQ(first.value().nickname, QStringLiteral("Sunny"));
    EXPECT_EQ(first.value().time_zone_id, QStringLiteral("Europe/London"));
    EXPECT_EQ(first.value().currency_code, QStringLiteral("EUR"));
    EXPECT_EQ(first.value().updated_at, scopeInstant("2025-04-03T10:00:00.000Z"));

    const QString before = dump();
    const auto second = scopes().updateProperty(
        updateCommand(created, 1, QStringLiteral("Other"), "2025-04-04T10:00:00.000Z"));
    ASSERT_TRUE(second.isRejected());
    EXPECT_EQ(second.failure().kind(), ScopeFailureKind::conflict);
    EXPECT_EQ(second.failure().code(), QStringLiteral("stale_edit_reload_required"));
    EXPECT_FALSE(second.failure().retryable());
    EXPECT_EQ(dump(), before);
}

TEST_F(PropertyRepositoryTest, CreationInputRules) {
    struct Case {
        const char* name;
        QString displayName;
        QString currency;
        QString zone;
        std::optional<QString> nickname;
        std::optional<QString> notes;
        std::optional<LocalDate> from;
        std::optional<LocalDate> to;
        int displayOrder;
        bool accepted;
    };
    const auto date = [](const char* text) {
        return LocalDate::parse(QString::fromLatin1(text)).value();
    };
    const QString ok = QStringLiteral("Loft");
    const QString eur = QStringLiteral("EUR");
    const QString lisbon = QStringLiteral("Europe/Lisbon");
    const Case cases[] = {
        {"blank name", QStringLiteral("   "), eur, lisbon, {}, {}, {}, {}, 0, false},
        {"120 units", QString(120, u'n'), eur, lisbon, {}, {}, {}, {}, 0, true},
        {"121 units", QString(121, u'n'), eur, lisbon, {}, {}, {}, {}, 0, false},
        {"line feed", QStringLiteral("Sea\nView"), eur, lisbon, {}, {}, {}, {}, 0, false},
        {"lower-case currency", ok, QStringLiteral("eur"), lisbon, {}, {}, {}, {}, 0, false},
        {"two letters", ok, QStringLiteral("EU"), lisbon, {}, {}, {}, {}, 0, false},
        {"four letters", ok, QStringLiteral("EURO"), lisbon, {}, {}, {}, {}, 0, false},
        {"UTC", ok, eur, QStringLiteral("UTC"), {}, {}, {}, {}, 0, true},
        {"three parts",
         ok,
         eur,
         QStringLiteral("America/Argentina/Salta"),
         {},
         {},
         {},
         {},
         0,
         true},
        {"signs after the slash", ok, eur, QStringLiteral("Etc/GMT+5"), {}, {}, {}, {}, 0, true},
        {"lower-case utc", ok, eur, QStringLiteral("utc"), {}, {}, {}, {}, 0, false},
        {"no slash", ok, eur, QStringLiteral("Lisbon"), {}, {}, {}, {}, 0, false},
        {"ends in a slash", ok, eur, QStringLiteral("Europe/"), {}, {}, {}, {}, 0, false},
        {"leading blank", ok, eur, QStringLiteral(" Europe/Lisbon"), {}, {}, {}, {}, 0, false},
        {"nickname of 80", ok, eur, lisbon, QString(80, u'k'), {}, {}, {}, 0, true},
        {"nickname of 81", ok, eur, lisbon, QString(81, u'k'), {}, {}, {}, 0, false},
        {"notes of 2000", ok, eur, lisbon, {}, QString(2000, u'o'), {}, {}, 0, true},
        {"notes of 2001", ok, eur, lisbon, {}, QString(2001, u'o'), {}, {}, 0, false},
        {"same active day",
         ok,
         eur,
         lisbon,
         {},
         {},
         date("2025-05-01"),
         date("2025-05-01"),
         0,
         true},
        {"active to a day early",
         ok,
         eur,
         lisbon,
         {},
         {},
         date("2025-05-01"),
         date("2025-04-30"),
         0,
         false},
        {"negative order", ok, eur, lisbon, {}, {}, {}, {}, -1, false},
    };
    for (const Case& item : cases) {
        const qsizetype before = query("SELECT id FROM properties").size();
        domain::CreatePropertyCommand command = createCommand(item.displayName);
        command.currencyCode = item.currency;
        command.timeZoneId = item.zone;
        command.nickname = item.nickname;
        command.notes = item.notes;
        command.activeFrom = item.from;
        command.activeTo = item.to;
        command.displayOrder = item.displayOrder;
        const auto created = scopes().createProperty(command);
        EXPECT_EQ(created.isSuccess(), item.accepted) << item.name;
        if (!item.accepted && created.isRejected()) {
            EXPECT_EQ(created.failure().kind(), ScopeFailureKind::invalidInput) << item.name;
            EXPECT_EQ(created.failure().code(), QStringLiteral("property_input_invalid"));
        }
        EXPECT_EQ(query("SELECT id FROM properties").size(), before + (item.accepted ? 1 : 0))
            << item.name;
    }
}

TEST_F(PropertyRepositoryTest, BlankDetailsAreStoredAsNullAndTheTableHasTheLastWord) {
    domain::CreatePropertyCommand command = createCommand(QStringLiteral("Loft"));
    command.nickname = QStringLiteral("   ");
    command.partialLocation = QStringLiteral(" Old town ");
    command.activeFrom = LocalDate::parse(QStringLiteral("2025-05-01")).value();
    const auto created = scopes().createProperty(command);
    ASSERT_TRUE(created.isSuccess());
    EXPECT_EQ(query("SELECT nickname, partial_location, active_from, active_to, display_order, "
                    "version FROM property_lifecycle_extensions"),
              QStringList{"NULL|Old town|2025-05-01|NULL|0|1"});
    const auto read = scopes().propertyById(portfolio, created.value().id);
    EXPECT_FALSE(read.value().nickname.has_value());
    EXPECT_EQ(read.value().partial_location, QStringLiteral("Old town"));

    // The pattern accepts any length; the table refuses more than 64 characters.
    command.timeZoneId = QStringLiteral("Europe/") + QString(58, u'x');
    const auto refused = scopes().createProperty(command);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_EQ(refused.failure().kind(), ScopeFailureKind::conflict);
    EXPECT_EQ(refused.failure().code(), QStringLiteral("property_conflict"));
    EXPECT_EQ(query("SELECT count(*) FROM properties"), QStringList{"1"});
    EXPECT_EQ(auditRows().size(), 1);
}

TEST_F(PropertyRepositoryTest, UpdateRefusals) {
    const PropertyRecord active = listing(QStringLiteral("Active"));
    const PropertyRecord archived = listing(QStringLiteral("Archived"));
    archive("properties", archived.id);
    PropertyRecord missing = active;
    missing.id = scopeId("01890a5d-ac96-774b-bcce-b302099a8eee");

    struct Case {
        const char* name;
        domain::UpdatePropertyCommand command;
        ScopeFailureKind kind;
        const char* code;
    };
    const Case cases[] = {
        {"expected version 0", updateCommand(active, 0), ScopeFailureKind::invalidInput,
         "property_input_invalid"},
        {"blank name", updateCommand(active, 1, QStringLiteral(" ")),
         ScopeFailureKind::invalidInput, "property_input_invalid"},
        {"missing", updateCommand(missing, 1), ScopeFailureKind::notFound, "property_not_found"},
        {"archived", updateCommand(archived, 1), ScopeFailureKind::archived, "property_archived"},
        {"stale", updateCommand(active, 2), ScopeFailureKind::conflict,
         "stale_edit_reload_required"},
    };
    const QString before = dump();
    for (const Case& item : cases) {
        const auto updated = scopes().updateProperty(item.command);
        ASSERT_TRUE(updated.isRejected()) << item.name;
        EXPECT_EQ(updated.failure().kind(), item.kind) << item.name;
        EXPECT_EQ(updated.failure().code(), QString::fromLatin1(item.code)) << item.name;
    }
    EXPECT_EQ(dump(), before);

    // After a restore the same update goes through.
    ASSERT_TRUE(scopes()
                    .restoreProperty(restoreCommand(archived.id, "2025-04-03T00:00:00.000Z"))
                    .isSuccess());
    EXPECT_TRUE(scopes().updateProperty(updateCommand(archived, 1)).isSuccess());
}

TEST_F(PropertyRepositoryTest, AListingWithoutDetailsRowStartsAtVersionOne) {
    const PropertyRecord created = listing(QStringLiteral("Bare"));
    ok(db().run("DELETE FROM property_lifecycle_extensions"));
    const auto read = scopes().propertyById(portfolio, created.id);
    EXPECT_EQ(read.value().version, 1);
    EXPECT_EQ(read.value().display_order, 0);

    const auto first = scopes().updateProperty(updateCommand(created, 1));
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.value().version, 2);
    EXPECT_EQ(first.value().display_order, 4);
    const auto second = scopes().updateProperty(updateCommand(created, 1));
    EXPECT_EQ(second.failure().code(), QStringLiteral("stale_edit_reload_required"));
}

TEST_F(PropertyRepositoryTest, RestoreComparesInstantsNotTexts) {
    // Stored with milliseconds; ".123Z" sorts after ".123456Z" as text.
    const PropertyRecord precise = listing(QStringLiteral("Precise"), "2025-04-01T10:00:00.123Z");
    archive("properties", precise.id);
    const auto restored =
        scopes().restoreProperty(restoreCommand(precise.id, "2025-04-01T10:00:00.123456Z"));
    ASSERT_TRUE(restored.isSuccess()) << restored.failure().code().toStdString();
    EXPECT_FALSE(restored.value().archived_at.has_value());
    EXPECT_EQ(query("SELECT archived_at, updated_at FROM properties"),
              QStringList{"NULL|2025-04-01T10:00:00.123456Z"});
    EXPECT_EQ(
        auditRows().last(),
        QStringLiteral("user|propertyRestored|property|{\"operation\":\"property_restore\"}"));

    // Active again: returned unchanged, without an audit event.
    const qsizetype events = auditRows().size();
    const auto again =
        scopes().restoreProperty(restoreCommand(precise.id, "2025-04-09T00:00:00.000Z"));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().updated_at, scopeInstant("2025-04-01T10:00:00.123456Z"));
    EXPECT_EQ(auditRows().size(), events);

    const auto atCreation =
        scopes().restoreProperty(restoreCommand(precise.id, "2025-04-01T10:00:00.123Z"));
    EXPECT_EQ(atCreation.failure().code(), QStringLiteral("lifecycle_time_invalid"));
    const auto missing = scopes().restoreProperty(
        restoreCommand(scopeId("01890a5d-ac96-774b-bcce-b302099a8eee"), createdText));
    EXPECT_EQ(missing.failure().code(), QStringLiteral("property_not_found"));
}

TEST_F(PropertyRepositoryTest, ListsInIdOrderWithArchivedOnRequest) {
    const PropertyRecord first = listing(QStringLiteral("Zeta"));
    const PropertyRecord second = listing(QStringLiteral("Alpha"));
    const PropertyRecord third = listing(QStringLiteral("Mid"));
    archive("properties", second.id);
    const auto names = [](const QList<PropertyRecord>& records) {
        QStringList list;
        for (const PropertyRecord& record : records) {
            list << record.display_name;
        }
        return list;
    };
    EXPECT_EQ(names(scopes().properties(portfolio).value()), (QStringList{"Zeta", "Mid"}));
    EXPECT_EQ(names(scopes().properties(portfolio, true).value()),
              (QStringList{"Zeta", "Alpha", "Mid"}));
    EXPECT_TRUE(scopes().properties(scopeId(otherPortfolioText)).value().isEmpty());
    (void)first;
    (void)third;
}

TEST_F(PropertyRepositoryTest, CreationForAMissingOrInactivePortfolioWritesNothing) {
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Old', 0, ?, ?)",
                 otherPortfolioText, createdText, createdText));
    const QString before = dump();
    for (const char* id : {otherPortfolioText, "01890a5d-ac96-774b-bcce-b302099a8f01"}) {
        domain::CreatePropertyCommand command = createCommand(QStringLiteral("Loft"));
        command.portfolioId = scopeId(id);
        const auto created = scopes().createProperty(command);
        ASSERT_TRUE(created.isRejected()) << id;
        EXPECT_EQ(created.failure().kind(), ScopeFailureKind::notFound);
        EXPECT_EQ(created.failure().code(), QStringLiteral("portfolio_not_found"));
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(PropertyRepositoryTest, CoverVersionsMoveOneStepAtATime) {
    const PropertyRecord property = listing(QStringLiteral("Loft"));
    const DomainId photo = attachment("01890a5d-ac96-774b-bcce-b302099a8a01", portfolio.text());
    const DomainId replacement =
        attachment("01890a5d-ac96-774b-bcce-b302099a8a02", portfolio.text());
    EXPECT_FALSE(scopes().coverAssociation(portfolio, property.id).value().has_value());

    const auto first = scopes().saveCoverAssociation(saveCover(property.id, photo, 0));
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_EQ(first.value().version, 1);
    EXPECT_EQ(first.value().display_label, QStringLiteral("Rental listing cover image"));

    const auto stale = scopes().saveCoverAssociation(saveCover(property.id, replacement, 0));
    EXPECT_EQ(stale.failure().code(), QStringLiteral("property_cover_version_conflict"));
    const auto second = scopes().saveCoverAssociation(saveCover(property.id, replacement, 1));
    ASSERT_TRUE(second.isSuccess());
    EXPECT_EQ(second.value().version, 2);
    EXPECT_EQ(second.value().attachment_id, replacement);
    EXPECT_EQ(scopes().coverAssociation(portfolio, property.id).value()->attachment_id,
              replacement);

    const auto removal = [&](int expected) {
        return scopes().removeCoverAssociation(domain::RemovePropertyCoverAssociationCommand{
            portfolio, property.id, expected, scopeId(correlationText),
            scopeInstant("2025-04-06T00:00:00.000Z")});
    };
    EXPECT_EQ(removal(0).failure().code(), QStringLiteral("property_cover_version_invalid"));
    EXPECT_EQ(removal(1).failure().code(), QStringLiteral("property_cover_version_conflict"));
    EXPECT_TRUE(removal(2).isSuccess());
    EXPECT_EQ(removal(2).failure().code(), QStringLiteral("property_cover_version_conflict"));
    EXPECT_EQ(query("SELECT count(*) FROM property_cover_associations"), QStringList{"0"});
    EXPECT_EQ(
        auditRows().mid(1),
        (QStringList{
            "user|propertyCoverChanged|property_cover|{\"operation\":\"property_cover_change\"}",
            "user|propertyCoverChanged|property_cover|{\"operation\":\"property_cover_change\"}",
            "user|propertyCoverRemoved|property_cover|{\"operation\":\"property_cover_remove\"}"}));
}

TEST_F(PropertyRepositoryTest, CoverOfAnotherPortfoliosAttachmentIsAConflict) {
    const PropertyRecord property = listing(QStringLiteral("Loft"));
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Old', 0, ?, ?)",
                 otherPortfolioText, createdText, createdText));
    const DomainId foreign =
        attachment("01890a5d-ac96-774b-bcce-b302099a8a03", QString::fromLatin1(otherPortfolioText));
    const QString before = dump();
    const auto saved = scopes().saveCoverAssociation(saveCover(property.id, foreign, 0));
    ASSERT_TRUE(saved.isRejected());
    EXPECT_EQ(saved.failure().kind(), ScopeFailureKind::conflict);
    EXPECT_EQ(saved.failure().code(), QStringLiteral("property_cover_conflict"));
    EXPECT_EQ(dump(), before);

    auto blank = saveCover(property.id, foreign, 0);
    blank.displayLabel = QStringLiteral("  ");
    EXPECT_EQ(scopes().saveCoverAssociation(blank).failure().code(),
              QStringLiteral("property_cover_input_invalid"));
}

}  // namespace
}  // namespace corvel::data

namespace corvel::data {
namespace {

using ScopeWriteTest = testing::ScopeRepositoryTest;

TEST_F(ScopeWriteTest, AWriteLockHeldElsewhereIsBusyRetryableAndWritesNothing) {
    sqlite::Connection other = sqlite::Connection::open(file).value();
    ok(db().setBusyTimeout(std::chrono::milliseconds(0)));
    auto held = other.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(held.has_value());
    const auto created = scopes().createProperty(createCommand(QStringLiteral("Sea View")));
    ASSERT_TRUE(held->rollback().has_value());
    ASSERT_TRUE(created.isRejected());
    EXPECT_EQ(created.failure().kind(), domain::ScopeFailureKind::persistence);
    EXPECT_EQ(created.failure().code(), QStringLiteral("db_temporarily_busy"));
    EXPECT_TRUE(created.failure().retryable());
    ASSERT_TRUE(created.failure().cause().has_value());
    EXPECT_EQ(created.failure().cause()->kind(), domain::PersistenceFailureKind::databaseBusy);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(query("SELECT count(*) FROM properties"), QStringList{"0"});
    EXPECT_EQ(query("SELECT count(*) FROM audit_events WHERE actor_kind = 'user'"),
              QStringList{"0"});
}

TEST_F(ScopeWriteTest, WritesJoinTheEnclosingTransaction) {
    // Rolled back by the enclosing unit of work: no row, no audit event.
    const auto abandoned = gateway->run([&] {
        const auto created = scopes().createProperty(createCommand(QStringLiteral("Gone")));
        if (!created.isSuccess()) {
            throw std::runtime_error("the create failed");
        }
        EXPECT_EQ(query("SELECT count(*) FROM properties"), QStringList{"1"});
        throw std::runtime_error("abandoned");
    });
    EXPECT_TRUE(abandoned.isRejected());
    EXPECT_EQ(query("SELECT count(*) FROM properties"), QStringList{"0"});
    EXPECT_EQ(query("SELECT count(*) FROM audit_events WHERE actor_kind = 'user'"),
              QStringList{"0"});

    // A refused write inside it undoes only itself.
    const auto kept = gateway->run([&] {
        const domain::PropertyRecord created = listing(QStringLiteral("Kept"));
        const auto refused = scopes().updateProperty(domain::UpdatePropertyCommand{
            portfolio, created.id, QStringLiteral("Renamed"), std::nullopt, std::nullopt,
            QStringLiteral("Europe/") + QString(60, u'x'), std::nullopt, std::nullopt, std::nullopt,
            0, 1, testing::scopeId(correlationText),
            testing::scopeInstant("2025-04-02T00:00:00.000Z")});
        EXPECT_EQ(refused.failure().code(), QStringLiteral("property_conflict"));
        return created.id;
    });
    ASSERT_TRUE(kept.isSuccess());
    EXPECT_EQ(query("SELECT display_name FROM properties"), QStringList{"Kept"});
    EXPECT_EQ(query("SELECT version FROM property_lifecycle_extensions"), QStringList{"1"});
    EXPECT_EQ(query("SELECT action_kind FROM audit_events WHERE actor_kind = 'user'"),
              QStringList{"propertyCreated"});
}

}  // namespace
}  // namespace corvel::data
