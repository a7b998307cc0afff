#include "corvel_data/replica/shared_portfolio_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_data/tests/replica/replica_mutations.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const portfolioValueId = "01890a5d-ac96-774b-9cce-b302099a8200";

CanonicalMap portfolioContent(CanonicalValue name = "Lake houses",
                              CanonicalValue archivedAt = CanonicalValue(),
                              const char* updatedAt = "2024-03-01T10:00:00.000Z") {
    return CanonicalMap{{"version", "1"},
                        {"id", portfolioValueId},
                        {"display_name", std::move(name)},
                        {"created_at", "2024-01-02T03:04:05.000Z"},
                        {"updated_at", updatedAt},
                        {"archived_at", std::move(archivedAt)}};
}

SharedPortfolioV1 portfolioValue(CanonicalValue name = "Lake houses",
                                 CanonicalValue archivedAt = CanonicalValue(),
                                 const char* updatedAt = "2024-03-01T10:00:00.000Z") {
    return SharedPortfolioV1::decode(
               portfolioContent(std::move(name), std::move(archivedAt), updatedAt))
        .value();
}

QStringList portfolioUnits(const CanonicalList& changes) {
    QStringList units;
    for (const CanonicalValue& change : changes) {
        const CanonicalValue unit = change.toObject()->value(QStringLiteral("unit"));
        units << *unit.toString();
    }
    return units;
}

TEST(SharedPortfolioV1Test, ChangesSinceListsTheUnitsThatMoved) {
    const SharedPortfolioV1 base = portfolioValue();
    const CanonicalList all = base.changesSince(std::nullopt).value();
    EXPECT_EQ(portfolioUnits(all), (QStringList{QStringLiteral("name"), QStringLiteral("archive"),
                                                QStringLiteral("modified_at")}));
    EXPECT_EQ(all.front(), CanonicalValue(CanonicalMap{
                               {"entity", "portfolios"},
                               {"key", CanonicalMap{{"id", portfolioValueId}}},
                               {"unit", "name"},
                               {"action", "set"},
                               {"value", CanonicalMap{{"version", "1"},
                                                      {"created_at", "2024-01-02T03:04:05.000Z"},
                                                      {"display_name", "Lake houses"}}},
                               {"blobs", CanonicalList{}},
                           }));
    EXPECT_TRUE(base.changesSince(base).value().isEmpty());

    const SharedPortfolioV1 renamed =
        portfolioValue("Coast", CanonicalValue(), "2024-03-02T10:00:00.000Z");
    EXPECT_EQ(portfolioUnits(renamed.changesSince(base).value()),
              (QStringList{QStringLiteral("name"), QStringLiteral("modified_at")}));

    const SharedPortfolioV1 archived =
        portfolioValue("Lake houses", "2024-03-05T00:00:00.000Z", "2024-03-01T10:00:00.000Z");
    const CanonicalList archiving = archived.changesSince(base).value();
    ASSERT_EQ(portfolioUnits(archiving), QStringList{QStringLiteral("archive")});
    EXPECT_EQ(archived.unit(QStringLiteral("archive")).value(),
              (CanonicalMap{{"archived_at", "2024-03-05T00:00:00.000Z"}}));
    // Restoring is a change of the same unit, back to null.
    const CanonicalList restoring = base.changesSince(archived).value();
    ASSERT_EQ(portfolioUnits(restoring), QStringList{QStringLiteral("archive")});
    const CanonicalValue restoringValue =
        restoring.front().toObject()->value(QStringLiteral("value"));
    EXPECT_TRUE(restoringValue.toObject()->value(QStringLiteral("archived_at")).isNull());

    EXPECT_EQ(base.unit(QStringLiteral("display_name")).error().code,
              QStringLiteral("unsupported_portfolio_unit"));
    CanonicalMap reborn = portfolioContent();
    reborn.insert(QStringLiteral("created_at"), "2024-01-02T03:04:06.000Z");
    EXPECT_EQ(SharedPortfolioV1::decode(reborn).value().changesSince(base).error().code,
              QStringLiteral("portfolio_identity_changed"));
}

TEST(SharedPortfolioV1Test, ApplyRebuildsTheValueFromUnitChanges) {
    const SharedPortfolioV1 base = portfolioValue();
    const SharedPortfolioV1 renamed =
        portfolioValue("Coast", "2024-03-05T00:00:00.000Z", "2024-03-02T10:00:00.000Z");
    const CanonicalList all = renamed.changesSince(std::nullopt).value();
    auto only = [&all](std::initializer_list<int> indexes) {
        CanonicalList picked;
        for (int index : indexes) {
            picked.append(all.at(index));
        }
        return picked;
    };
    auto edited = [&all](int index, const char* field, CanonicalValue value) {
        CanonicalMap change = *all.at(index).toObject();
        change.insert(QString::fromLatin1(field), std::move(value));
        return CanonicalValue(change);
    };
    auto editedValue = [&all, &edited](int index, const char* field, CanonicalValue value) {
        const CanonicalValue held = all.at(index).toObject()->value(QStringLiteral("value"));
        CanonicalMap inner = *held.toObject();
        inner.insert(QString::fromLatin1(field), std::move(value));
        return edited(index, "value", inner);
    };
    const QString otherId = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8201");
    struct Case {
        const char* name;
        std::optional<SharedPortfolioV1> previous;
        CanonicalList changes;
        std::optional<SharedPortfolioV1> result;
    };
    const Case cases[] = {
        {"all three from nothing", std::nullopt, all, renamed},
        {"two of three from nothing", std::nullopt, only({0, 2}), std::nullopt},
        {"one unit over a previous value", base, only({0}),
         portfolioValue("Coast", CanonicalValue(), "2024-03-01T10:00:00.000Z")},
        {"no change", base, {}, std::nullopt},
        {"no change from nothing", std::nullopt, {}, std::nullopt},
        {"same unit twice", base, CanonicalList{all.at(0), all.at(0)}, std::nullopt},
        {"delete", base, CanonicalList{edited(0, "action", "delete")}, std::nullopt},
        {"blobs", base, CanonicalList{edited(0, "blobs", CanonicalList{QString(64, u'a')})},
         std::nullopt},
        {"extra value key", base, CanonicalList{editedValue(0, "more", "x")}, std::nullopt},
        {"version 2", base, CanonicalList{editedValue(0, "version", "2")}, std::nullopt},
        {"other created_at", base,
         CanonicalList{editedValue(0, "created_at", "2024-01-02T03:04:06.000Z")}, std::nullopt},
        {"created_at without milliseconds", base,
         CanonicalList{editedValue(0, "created_at", "2024-01-02T03:04:05Z")}, std::nullopt},
        {"other portfolio", std::nullopt,
         CanonicalList{all.at(0), all.at(1), edited(2, "key", CanonicalMap{{"id", otherId}})},
         std::nullopt},
        {"other entity", base, CanonicalList{edited(0, "entity", "portfolio_settings")},
         std::nullopt},
        {"unknown unit", base, CanonicalList{edited(0, "unit", "display")}, std::nullopt},
        {"empty name", base, CanonicalList{editedValue(0, "display_name", "")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = SharedPortfolioV1::apply(c.previous, c.changes);
        ASSERT_EQ(applied.has_value(), c.result.has_value());
        if (applied) {
            EXPECT_EQ(applied->content(), c.result->content());
        } else {
            EXPECT_EQ(applied.error().code, QStringLiteral("invalid_portfolio_revision"));
        }
    }

    EXPECT_EQ(SharedPortfolioV1::keyOf(all.front()).value(),
              QStringLiteral("portfolios:") + QLatin1String(portfolioValueId));
    EXPECT_EQ(SharedPortfolioV1::keyOf(edited(0, "entity", "properties")).error().code,
              QStringLiteral("unsupported_portfolio_entity"));
    EXPECT_EQ(SharedPortfolioV1::keyOf(edited(0, "extra", "x")).error().code,
              QStringLiteral("unknown_or_missing_field"));
}

TEST(SharedPortfolioV1Test, DecodeBoundsTheNameInCodePoints) {
    const QString face = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        CanonicalMap content;
        bool decodes;
    };
    CanonicalMap missing = portfolioContent();
    missing.remove(QStringLiteral("archived_at"));
    CanonicalMap extra = portfolioContent();
    extra.insert(QStringLiteral("is_active"), true);
    CanonicalMap offset = portfolioContent();
    offset.insert(QStringLiteral("updated_at"), "2024-03-01T10:00:00.000+00:00");
    CanonicalMap badId = portfolioContent();
    badId.insert(QStringLiteral("id"), "not-an-id");
    const Case cases[] = {
        {"120 points in 240 units", portfolioContent(face.repeated(120)), true},
        {"121 points", portfolioContent(face.repeated(121)), false},
        {"empty", portfolioContent(""), false},
        {"blanks only", portfolioContent("   "), true},
        {"not a text", portfolioContent(CanonicalValue(true)), false},
        {"archived", portfolioContent("x", "2024-03-05T00:00:00.123456Z"), true},
        {"archived without fraction", portfolioContent("x", "2024-03-05T00:00:00Z"), false},
        {"missing key", missing, false},
        {"extra key", extra, false},
        {"offset instant", offset, false},
        {"bad id", badId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedPortfolioV1::decode(c.content);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
        } else {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_shared_portfolio"));
        }
    }
}

// Mutated change lists and content maps: every outcome is a value or the operation's one code.
TEST(SharedPortfolioV1Test, MutatedInputsNeverCrashTheDecoders) {
    const CanonicalList all =
        portfolioValue("Coast", "2024-03-05T00:00:00.000Z").changesSince(std::nullopt).value();
    testing::ReplicaMutator mutator({"name", "archive", "portfolios", portfolioValueId});
    for (int round = 0; round < 2000; ++round) {
        const CanonicalList changes = mutator.mutateOne(all);
        const auto applied = SharedPortfolioV1::apply(std::nullopt, changes);
        if (!applied) {
            EXPECT_EQ(applied.error().code, QStringLiteral("invalid_portfolio_revision"));
        }
        for (const CanonicalValue& change : changes) {
            (void)SharedPortfolioV1::keyOf(change);
        }
        const CanonicalValue content = mutator.mutate(portfolioContent());
        if (const CanonicalMap* map = content.toObject(); map != nullptr) {
            const auto decoded = SharedPortfolioV1::decode(*map);
            if (!decoded) {
                EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_shared_portfolio"));
            }
        }
    }
}

class PortfolioZoneGuard {
public:
    explicit PortfolioZoneGuard(const char* zone) {
        if (const char* held = std::getenv("TZ"); held != nullptr) {
            saved_ = held;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~PortfolioZoneGuard() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

PortfolioRow storedPortfolioRow(sqlite::Connection& connection) {
    const SqlRow row = selectRows(connection,
                                  "SELECT id, display_name, is_active, created_at, updated_at, "
                                  "archived_at FROM portfolios")
                           .front();
    return PortfolioRow{
        .id = row.text(u"id"),
        .displayName = row.text(u"display_name"),
        .isActive = row.value(u"is_active").toLongLong() != 0,
        .createdAt = row.text(u"created_at"),
        .updatedAt = row.text(u"updated_at"),
        .archivedAt =
            row.isNull(u"archived_at") ? std::nullopt : std::optional(row.text(u"archived_at")),
    };
}

TEST(SharedPortfolioV1Test, CaptureReadsZonelessStoredInstantsAsUtcInEveryZone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto gateway = testing::openTestWorkspace(dir.filePath(QStringLiteral("workspace.sqlite")));
    sqlite::Connection& connection = gateway->database().connection();
    runStatement(connection, "PRAGMA ignore_check_constraints = 1");
    runStatement(connection,
                 "UPDATE portfolios SET created_at = '2024-01-02 03:04:05', "
                 "updated_at = '2024-03-01T10:00:00.250', archived_at = "
                 "'2024-03-05T00:00:00+02:00'");
    runStatement(connection, "PRAGMA ignore_check_constraints = 0");
    const PortfolioRow row = storedPortfolioRow(connection);

    std::optional<CanonicalMap> utc;
    {
        PortfolioZoneGuard zone("UTC");
        utc = SharedPortfolioV1::capture(row).value().content();
    }
    std::optional<CanonicalMap> auckland;
    {
        PortfolioZoneGuard zone("Pacific/Auckland");
        auckland = SharedPortfolioV1::capture(row).value().content();
    }
    EXPECT_EQ(*utc, *auckland);
    EXPECT_EQ(utc->value(QStringLiteral("created_at")), CanonicalValue("2024-01-02T03:04:05.000Z"));
    EXPECT_EQ(utc->value(QStringLiteral("updated_at")), CanonicalValue("2024-03-01T10:00:00.250Z"));
    EXPECT_EQ(utc->value(QStringLiteral("archived_at")),
              CanonicalValue("2024-03-04T22:00:00.000Z"));

    PortfolioRow broken = row;
    broken.createdAt = QStringLiteral("yesterday");
    EXPECT_EQ(SharedPortfolioV1::capture(broken).error().code,
              QStringLiteral("invalid_shared_portfolio"));
}

QStringList portfolioRows(sqlite::Connection& connection) {
    QStringList rows;
    for (const SqlRow& row : selectRows(connection, "SELECT * FROM portfolios ORDER BY id")) {
        QStringList values;
        for (const QVariant& value : row.values) {
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        rows << values.join(u'|');
    }
    return rows;
}

std::optional<QString> portfolioWritten(PortfolioDatabaseGateway& gateway,
                                        const SharedPortfolioV1& value, const char* id) {
    SyncTransaction transaction(gateway.database());
    try {
        value.materialize(gateway, transaction,
                          domain::DomainId::parse(QString::fromLatin1(id)).value());
    } catch (const sync::SyncFailure& failure) {
        return failure.code;
    }
    return std::nullopt;
}

TEST(SharedPortfolioV1Test, MaterializeInsertsInactiveThenUpdatesOnlyTheReplicatedFields) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto gateway = testing::openTestWorkspace(dir.filePath(QStringLiteral("workspace.sqlite")));
    sqlite::Connection& connection = gateway->database().connection();
    const QStringList bootstrap = portfolioRows(connection);

    EXPECT_EQ(portfolioWritten(*gateway, portfolioValue(), portfolioValueId), std::nullopt);
    const QString inserted =
        QString::fromLatin1(portfolioValueId) + QStringLiteral(
                                                    "|Lake houses|0|2024-01-02T03:04:05.000Z|"
                                                    "2024-03-01T10:00:00.000Z|<null>");
    EXPECT_EQ(portfolioRows(connection), QStringList{inserted} + bootstrap);

    EXPECT_EQ(portfolioWritten(
                  *gateway,
                  portfolioValue("Shore", "2024-04-01T00:00:00.000Z", "2024-04-01T00:00:00.000Z"),
                  portfolioValueId),
              std::nullopt);
    const QString updated = QString::fromLatin1(portfolioValueId) +
                            QStringLiteral(
                                "|Shore|0|2024-01-02T03:04:05.000Z|2024-04-01T00:00:00.000Z|"
                                "2024-04-01T00:00:00.000Z");
    EXPECT_EQ(portfolioRows(connection), QStringList{updated} + bootstrap);

    CanonicalMap otherCreation = portfolioContent();
    otherCreation.insert(QStringLiteral("created_at"), "2024-01-02T03:04:05.001Z");
    EXPECT_EQ(portfolioWritten(*gateway, SharedPortfolioV1::decode(otherCreation).value(),
                               portfolioValueId),
              QStringLiteral("portfolio_identity_changed"));
    EXPECT_EQ(portfolioWritten(*gateway, portfolioValue(), "01890a5d-ac96-774b-9cce-b302099a8201"),
              QStringLiteral("wrong_portfolio"));
    EXPECT_EQ(portfolioRows(connection), QStringList{updated} + bootstrap);

    // The active portfolio stays active.
    const PortfolioRow active = storedPortfolioRow(connection);
    CanonicalMap renamed = SharedPortfolioV1::capture(active).value().content();
    renamed.insert(QStringLiteral("display_name"), "Renamed");
    EXPECT_EQ(portfolioWritten(*gateway, SharedPortfolioV1::decode(renamed).value(),
                               active.id.toLatin1().constData()),
              std::nullopt);
    EXPECT_EQ(portfolioRows(connection).last(),
              QString(bootstrap.front())
                  .replace(QStringLiteral("|My Portfolio|1|"), QStringLiteral("|Renamed|1|")));
}

}  // namespace
}  // namespace corvel::data
