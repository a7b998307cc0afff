#include "corvel_workflows/replica/canonical_replica_decoding_v1.h"

#include "corvel_workflows/tests/replica/replica_money_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvel::workflows {
namespace {

class CanonicalReplicaDecodingV1Test : public testing::ReplicaWorkspaceTest {
protected:
    void SetUp() override {
        ReplicaWorkspaceTest::SetUp();
        linkStay(1, 1);
    }

    // The code decoding gives; empty when it decodes.
    QString decodingCode(const sync::CanonicalList& changes) {
        const auto decoded = CanonicalReplicaDecodingV1::decodeCurrent(availableReplicaFamiliesV1(),
                                                                       portfolio, changes);
        return decoded ? QString() : decoded.error().code;
    }

    static sync::CanonicalMap decodingChange(const QString& entity, const QString& id) {
        return sync::CanonicalMap{
            {QStringLiteral("entity"), entity},
            {QStringLiteral("key"), sync::CanonicalMap{{QStringLiteral("id"), id}}},
            {QStringLiteral("unit"), QStringLiteral("record")},
            {QStringLiteral("action"), QStringLiteral("set")},
            {QStringLiteral("value"),
             sync::CanonicalMap{{QStringLiteral("codec_version"), QStringLiteral("1")}}},
            {QStringLiteral("blobs"), sync::CanonicalList{}}};
    }

    // The change with every text equal to `from` inside its value replaced by `to`.
    static sync::CanonicalValue decodingRetexted(const sync::CanonicalValue& change,
                                                 const QString& from, const QString& to) {
        QByteArray bytes = sync::canonicalBytes(change).value();
        bytes.replace(from.toUtf8(), to.toUtf8());
        return sync::decodeCanonical(bytes).value();
    }
};

TEST_F(CanonicalReplicaDecodingV1Test, DecodesItsOwnCurrentFormInAnyOrder) {
    const auto replica = readReplica();
    const auto changes = replica.currentChanges().value();
    sync::CanonicalList reversed = changes;
    std::reverse(reversed.begin(), reversed.end());
    for (const auto& input : {changes, reversed}) {
        const auto decoded = CanonicalReplicaDecodingV1::decodeCurrent(availableReplicaFamiliesV1(),
                                                                       portfolio, input);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
        EXPECT_TRUE(decoded->validated());
        EXPECT_EQ(decoded->currentDigest().value(), replica.currentDigest().value());
    }
    EXPECT_FALSE(replica.validated());
    ASSERT_TRUE(replica.validateCurrent().has_value());
    EXPECT_TRUE(replica.validated());
    EXPECT_TRUE(replica.validateCurrent().has_value());
}

TEST_F(CanonicalReplicaDecodingV1Test, RefusesChangesThatAreNotOneReplicasForm) {
    const auto changes = readReplica().currentChanges().value();
    const QString other = QStringLiteral("01890a5d-ac96-774b-bcce-b302099a80c9");
    const auto categoryOf = [&](const sync::CanonicalValue& change) {
        return *replicaTextV1(*change.toObject(), QStringLiteral("entity")) ==
               u"expense_categories";
    };
    sync::CanonicalList foreignCategory;
    const QString anyCategory = *replicaTextV1(
        *replicaObjectV1(*std::find_if(changes.cbegin(), changes.cend(), categoryOf)->toObject(),
                         QStringLiteral("key")),
        QStringLiteral("id"));
    for (const auto& change : changes) {
        const bool mine =
            categoryOf(change) &&
            *replicaTextV1(*replicaObjectV1(*change.toObject(), QStringLiteral("key")),
                           QStringLiteral("id")) == anyCategory;
        foreignCategory.append(mine ? decodingRetexted(change, portfolio.text(), other) : change);
    }
    struct Case {
        const char* name;
        sync::CanonicalList changes;
        const char* code;
    };
    const Case cases[] = {
        {"a table outside the replica",
         changes + sync::CanonicalList{decodingChange(QStringLiteral("bw_sync_operations"), other)},
         "invalid_replica_content_identity"},
        {"one unit twice", changes + sync::CanonicalList{changes.front()},
         "invalid_replica_content_identity"},
        {"a family this build cannot read",
         changes +
             sync::CanonicalList{decodingChange(QStringLiteral("dashboard_definitions"), other)},
         "replica_family_unregistered:dashboards"},
        {"a category of another portfolio", foreignCategory, "wrong_replica_portfolio"},
        {"a change dropped that its record needs", changes.mid(1), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = decodingCode(c.changes);
        if (c.code != nullptr) {
            EXPECT_EQ(code, QString::fromLatin1(c.code));
        } else {
            EXPECT_FALSE(code.isEmpty());
        }
    }
}

TEST_F(CanonicalReplicaDecodingV1Test, BytesMustBeCanonicalAndCarryTheirDigest) {
    const auto replica = readReplica();
    const auto bytes = replica.currentBytes().value();
    const auto registry = availableReplicaFamiliesV1();
    const auto decoded = CanonicalReplicaDecodingV1::decodeCurrentBytes(
        registry, portfolio, bytes, replica.currentDigest().value());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
    EXPECT_EQ(decoded->currentDigest().value(), replica.currentDigest().value());

    // The same records as lists of integers; an element that is no byte is refused.
    QList<QList<int>> integers;
    for (const auto& record : bytes) {
        QList<int> list;
        for (const char byte : record) {
            list.append(static_cast<unsigned char>(byte));
        }
        integers.append(list);
    }
    const auto fromIntegers = CanonicalReplicaDecodingV1::decodeCurrentBytes(
        registry, portfolio, integers, replica.currentDigest().value());
    ASSERT_TRUE(fromIntegers.has_value()) << fromIntegers.error().code.toStdString();
    EXPECT_EQ(fromIntegers->currentDigest().value(), replica.currentDigest().value());
    integers[0][0] += 256;
    EXPECT_EQ(CanonicalReplicaDecodingV1::decodeCurrentBytes(registry, portfolio, integers,
                                                             replica.currentDigest().value())
                  .error()
                  .code,
              QStringLiteral("invalid_bytes"));

    QList<QByteArray> spaced = bytes;
    spaced[0].replace(",\"", ", \"");
    EXPECT_EQ(CanonicalReplicaDecodingV1::decodeCurrentBytes(registry, portfolio, spaced,
                                                             replica.currentDigest().value())
                  .error()
                  .code,
              QStringLiteral("noncanonical_json"));
    EXPECT_EQ(CanonicalReplicaDecodingV1::decodeCurrentBytes(
                  registry, portfolio, {QByteArray("[]")}, replica.currentDigest().value())
                  .error()
                  .code,
              QStringLiteral("expected_object"));

    // Correct records under the digest of another replica, one link version further on.
    linkStay(2, 1, "unlinked");
    const QString otherDigest = readReplica().currentDigest().value();
    EXPECT_EQ(
        CanonicalReplicaDecodingV1::decodeCurrentBytes(registry, portfolio, bytes, otherDigest)
            .error()
            .code,
        QStringLiteral("replica_snapshot_transport_mismatch"));
}

}  // namespace
}  // namespace corvel::workflows

namespace corvel::workflows {
namespace {

class CanonicalReplicaMoneyDecodingTest : public testing::ReplicaMoneyTest {};

TEST_F(CanonicalReplicaMoneyDecodingTest, MoneyFamiliesDecodeOnlyForTheirPortfolio) {
    seedMoney();
    seedMortgages();
    const auto replica = readReplica();
    const auto changes = replica.currentChanges().value();
    const auto registry = availableReplicaFamiliesV1();
    const auto decoded = CanonicalReplicaDecodingV1::decodeCurrent(registry, portfolio, changes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().code.toStdString();
    EXPECT_EQ(decoded->currentDigest().value(), replica.currentDigest().value());

    const QString other = QStringLiteral("01890a5d-ac96-774b-bcce-b302099a80c9");
    for (const char* table : {"local_metric_targets", "income_fee_preferences"}) {
        SCOPED_TRACE(table);
        sync::CanonicalList moved;
        for (const auto& change : changes) {
            const auto& map = *change.toObject();
            if (*replicaTextV1(map, QStringLiteral("entity")) == QLatin1String(table)) {
                QByteArray bytes = sync::canonicalBytes(change).value();
                bytes.replace(portfolio.text().toUtf8(), other.toUtf8());
                moved.append(sync::decodeCanonical(bytes).value());
            } else {
                moved.append(change);
            }
        }
        const auto refused = CanonicalReplicaDecodingV1::decodeCurrent(registry, portfolio, moved);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, QStringLiteral("wrong_replica_portfolio"));
    }
}

}  // namespace
}  // namespace corvel::workflows
