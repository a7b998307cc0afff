#include "corvel_data/replica/shared_metric_target_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;

using MetricTargetFields = std::initializer_list<std::pair<const char*, CanonicalValue>>;

class SharedMetricTargetTest : public testing::ScopeRepositoryTest {
protected:
    // An open-ended monetary portfolio target from 2024-01-01, with members replaced.
    CanonicalMap targetMap(MetricTargetFields fields = {}) {
        CanonicalMap map{
            {"version", "1"},
            {"id", ids.next().text()},
            {"portfolio_id", portfolio.text()},
            {"metric_id", "net_income"},
            {"scope_kind", "portfolio"},
            {"target_id", CanonicalValue()},
            {"value_numerator", "250000"},
            {"value_scale", "100"},
            {"value_kind", "monetary"},
            {"currency_code", "USD"},
            {"notes", CanonicalValue()},
            {"source_kind", "user"},
            {"effective_from", "2024-01-01"},
            {"effective_to", CanonicalValue()},
            {"created_at", "2024-05-01T10:00:00.123456Z"},
            {"archived_at", CanonicalValue()},
            {"dimension_kind", "overall"},
            {"dimension_key", CanonicalValue()},
        };
        for (const auto& [key, value] : fields) {
            map.insert(QString::fromLatin1(key), value);
        }
        return map;
    }

    SharedMetricTargetV1 target(MetricTargetFields fields = {}) {
        return SharedMetricTargetV1::decode(targetMap(fields)).value();
    }

    // The target with members of its content replaced.
    static SharedMetricTargetV1 changed(const SharedMetricTargetV1& target,
                                        MetricTargetFields fields) {
        CanonicalMap map = target.content();
        for (const auto& [key, value] : fields) {
            map.insert(QString::fromLatin1(key), value);
        }
        return SharedMetricTargetV1::decode(map).value();
    }

    QList<SharedMetricTargetV1> captured() {
        return SharedMetricTargetWriterV1::capture(*gateway, portfolio).value();
    }

    // Writes the targets in one transaction: committed, or rolled back with the refusal's code.
    std::optional<QString> write(const QList<SharedMetricTargetV1>& targets) {
        ok(db().run("BEGIN IMMEDIATE"));
        SyncTransaction transaction(gateway->database());
        try {
            SharedMetricTargetWriterV1::materialize(*gateway, transaction, portfolio, targets);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(db().run("ROLLBACK"));
            return failure.code;
        }
        transaction.close();
        ok(db().run("COMMIT"));
        return std::nullopt;
    }

    domain::DomainIdGenerator ids;
};

TEST_F(SharedMetricTargetTest, DecodeAcceptsOnlyTheWriterForm) {
    const domain::DomainId property = ids.next();
    struct Case {
        const char* name;
        CanonicalMap map;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"monetary in dollars", targetMap(), true},
        {"metric id of two characters", targetMap({{"metric_id", "ab"}}), false},
        {"metric id from a digit", targetMap({{"metric_id", "1abc"}}), false},
        {"metric id of 64", targetMap({{"metric_id", QString(64, u'a')}}), true},
        {"metric id of 65", targetMap({{"metric_id", QString(65, u'a')}}), false},
        {"portfolio scope with a target", targetMap({{"target_id", property.text()}}), false},
        {"property scope without one", targetMap({{"scope_kind", "property"}}), false},
        {"property scope", targetMap({{"scope_kind", "property"}, {"target_id", property.text()}}),
         true},
        {"monetary at scale 1000", targetMap({{"value_scale", "1000"}}), false},
        {"monetary without currency", targetMap({{"currency_code", CanonicalValue()}}), false},
        {"rate with a currency", targetMap({{"value_kind", "decimalRate"}}), false},
        {"rate", targetMap({{"value_kind", "decimalRate"}, {"currency_code", CanonicalValue()}}),
         true},
        {"count at scale 10",
         targetMap({{"value_kind", "integerCount"},
                    {"value_scale", "10"},
                    {"currency_code", CanonicalValue()}}),
         false},
        {"numerator -250", targetMap({{"value_numerator", "-250"}}), true},
        {"numerator -12", targetMap({{"value_numerator", "-12"}}), true},
        {"numerator -0", targetMap({{"value_numerator", "-0"}}), false},
        {"numerator 007", targetMap({{"value_numerator", "007"}}), false},
        {"numerator +5", targetMap({{"value_numerator", "+5"}}), false},
        {"notes of 1000", targetMap({{"notes", QString(1000, u'n')}}), true},
        {"notes of 1001", targetMap({{"notes", QString(1001, u'n')}}), false},
        {"end on the start", targetMap({{"effective_to", "2024-01-01"}}), false},
        {"instant without fraction", targetMap({{"created_at", "2024-05-01T10:00:00Z"}}), false},
        {"archived in milliseconds", targetMap({{"archived_at", "2024-06-01T00:00:00.000Z"}}),
         true},
        {"month dimension", targetMap({{"dimension_kind", "month"}, {"dimension_key", "07"}}),
         true},
        {"month 13", targetMap({{"dimension_kind", "month"}, {"dimension_key", "13"}}), false},
    };
    for (const Case& c : cases) {
        const auto value = SharedMetricTargetV1::decode(c.map);
        EXPECT_EQ(value.has_value(), c.accepted) << c.name;
        if (value) {
            EXPECT_EQ(sync::canonicalBytes(value->content()).value(),
                      sync::canonicalBytes(c.map).value())
                << c.name;
        } else {
            EXPECT_EQ(value.error().code, "invalid_metric_target_content") << c.name;
        }
    }
    CanonicalMap renamed = targetMap();
    renamed.remove(QStringLiteral("version"));
    renamed.insert(QStringLiteral("codec_version"), "1");
    EXPECT_EQ(SharedMetricTargetV1::decode(renamed).error().code, "invalid_metric_target_content");
}

TEST_F(SharedMetricTargetTest, DecodeChangeChecksTheChangeShapeItself) {
    const SharedMetricTargetV1 value = target();
    const CanonicalMap change = value.change();
    ASSERT_TRUE(SharedMetricTargetV1::decodeChange(change).has_value());
    const auto with = [&change](const char* key, CanonicalValue member) {
        CanonicalMap map = change;
        map.insert(QString::fromLatin1(key), std::move(member));
        return map;
    };
    const QString id = value.record().fields().id.text();
    for (const CanonicalMap& refused :
         {with("key", CanonicalMap{{"id", id}, {"extra", "x"}}), with("extra", "x"),
          with("unit", "record"), with("key", CanonicalMap{{"id", ids.next().text()}}),
          with("entity", "local_metric_target"), with("blobs", sync::CanonicalList{"a"})}) {
        EXPECT_EQ(SharedMetricTargetV1::decodeChange(refused).error().code,
                  "invalid_metric_target_change");
    }
}

TEST_F(SharedMetricTargetTest, WritingKeepsHistoryAndOnlyMovesEndAndArchive) {
    EXPECT_TRUE(captured().isEmpty());
    const SharedMetricTargetV1 first = target({{"effective_to", "2024-07-01"}});
    const SharedMetricTargetV1 second = target({{"effective_from", "2024-07-01"}});
    const SharedMetricTargetV1 other = target({{"metric_id", "occupancy"}});
    ASSERT_EQ(write({second, first, other}), std::nullopt);
    QList<SharedMetricTargetV1> stored = captured();
    ASSERT_EQ(stored.size(), 3);
    for (qsizetype index = 1; index < stored.size(); ++index) {
        EXPECT_LT(stored.at(index - 1).record().fields().id.text(),
                  stored.at(index).record().fields().id.text());
    }
    for (const SharedMetricTargetV1& value : stored) {
        EXPECT_TRUE(value.digest() == first.digest() || value.digest() == second.digest() ||
                    value.digest() == other.digest());
    }

    const QString before = dump();
    EXPECT_EQ(write({first, second, other}), std::nullopt);
    EXPECT_EQ(dump(), before);

    // Closing the open-ended target and archiving another are updates.
    const SharedMetricTargetV1 closed = changed(second, {{"effective_to", "2025-01-01"}});
    const SharedMetricTargetV1 archived =
        changed(other, {{"archived_at", "2024-08-01T00:00:00.000Z"}});
    ASSERT_EQ(write({first, closed, archived}), std::nullopt);
    EXPECT_EQ(query("SELECT effective_to FROM local_metric_targets WHERE effective_from = "
                    "'2024-07-01'"),
              QStringList{"2025-01-01"});
    ASSERT_EQ(write({first, closed, other}), std::nullopt);  // unarchived
    EXPECT_EQ(query("SELECT count(*) FROM local_metric_targets WHERE archived_at IS NULL"),
              QStringList{"3"});

    struct Case {
        const char* name;
        QList<SharedMetricTargetV1> targets;
        const char* code;
    };
    const std::vector<Case> cases{
        {"end moved once set",
         {first, changed(closed, {{"effective_to", "2025-02-01"}}), other},
         "metric_target_history_requires_rebase"},
        {"target left out", {first, closed}, "incomplete_metric_target_history"},
        {"notes changed",
         {first, closed, changed(other, {{"notes", "new"}})},
         "immutable_metric_target"},
        {"overlap by a day",
         {first, closed, other,
          target({{"metric_id", "occupancy"},
                  {"effective_from", "2023-06-30"},
                  {"effective_to", "2024-01-02"}})},
         "metric_target_interval_conflict"},
        {"after an open-ended target",
         {first, closed, other,
          target({{"metric_id", "occupancy"}, {"effective_from", "2030-01-01"}})},
         "metric_target_interval_conflict"},
        {"target of another portfolio",
         {first, closed, other, target({{"portfolio_id", ids.next().text()}})},
         "wrong_metric_target_portfolio"},
        {"one id twice", {first, closed, other, other}, "duplicate_metric_target"},
    };
    const QString written = dump();
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.targets), QString::fromLatin1(c.code)) << c.name;
        EXPECT_EQ(dump(), written) << c.name;
    }
}

}  // namespace
}  // namespace corvel::data
