#include "corvel_data/replica/shared_expense_category_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/database/open_test_workspace.h"
#include "corvel_domain/expenses/expense_category.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

namespace corvel::data {
namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const categoryWriterOther = "01890a5d-ac96-774b-9cce-b302099a8500";
const char* const categoryWriterNewId = "01890a5d-ac96-774b-9cce-b302099a8501";
const char* const categoryWriterSecondId = "01890a5d-ac96-774b-9cce-b302099a8502";

// The value with some content members replaced.
SharedExpenseCategoryV1 categoryWriterWith(const SharedExpenseCategoryV1& value,
                                           std::initializer_list<CanonicalMap::Member> members) {
    CanonicalMap content = value.content();
    for (const auto& [key, member] : members) {
        content.insert(key, member);
    }
    return SharedExpenseCategoryV1::decode(content).value();
}

class SharedExpenseCategoryWriterV1Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        gateway_ = testing::openTestWorkspace(dir_.filePath(QStringLiteral("workspace.sqlite")));
        portfolio_ = DomainId::parse(
                         selectRows(connection(), "SELECT id FROM portfolios").front().text(u"id"))
                         .value();
        runStatement(connection(),
                     "INSERT INTO portfolios (id, display_name, is_active, created_at, "
                     "updated_at) VALUES (?, 'Other', 0, '2024-01-01T00:00:00.000Z', "
                     "'2024-01-01T00:00:00.000Z')",
                     {QString::fromLatin1(categoryWriterOther)});
    }

    sqlite::Connection& connection() { return gateway_->database().connection(); }
    QList<SharedExpenseCategoryV1> captured(const DomainId& portfolio) {
        auto values = SharedExpenseCategoryWriterV1::capture(*gateway_, portfolio);
        return values.value();
    }
    QList<SharedExpenseCategoryV1> captured() { return captured(*portfolio_); }
    // Every category row as text, by id, and the rows this connection has written so far.
    std::pair<QStringList, qint64> state() {
        QStringList rows;
        for (const SqlRow& row :
             selectRows(connection(), "SELECT * FROM expense_categories ORDER BY id")) {
            QStringList values;
            for (const QVariant& value : row.values) {
                values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
            }
            rows << values.join(u'|');
        }
        const qint64 changes = selectRows(connection(), "SELECT total_changes() AS n")
                                   .front()
                                   .value(u"n")
                                   .toLongLong();
        return {rows, changes};
    }
    std::optional<QString> materialized(const QList<SharedExpenseCategoryV1>& values,
                                        std::optional<DomainId> portfolio = std::nullopt) {
        SyncTransaction transaction(gateway_->database());
        try {
            SharedExpenseCategoryWriterV1::materialize(*gateway_, transaction,
                                                       portfolio.value_or(*portfolio_), values);
        } catch (const sync::SyncFailure& failure) {
            return failure.code;
        }
        return std::nullopt;
    }
    SharedExpenseCategoryV1 custom(const char* id, const char* portfolio = nullptr) {
        return SharedExpenseCategoryV1::decode(
                   CanonicalMap{
                       {"codec_version", "1"},
                       {"id", id},
                       {"portfolio_id",
                        portfolio != nullptr ? QString::fromLatin1(portfolio) : portfolio_->text()},
                       {"origin", "custom"},
                       {"built_in_key", CanonicalValue()},
                       {"display_name", "Snow removal"},
                       {"display_order", "5000"},
                       {"receipt_expectation", "optional"},
                       {"allowed_treatments_json", "[\"operating\"]"},
                       {"is_utility_service", true},
                       {"created_at", "2024-02-01T00:00:00.000Z"},
                       {"updated_at", "2024-02-01T00:00:00.000Z"},
                       {"archived_at", CanonicalValue()}})
            .value();
    }

    QTemporaryDir dir_;
    std::unique_ptr<PortfolioDatabaseGateway> gateway_;
    std::optional<DomainId> portfolio_;
};

TEST_F(SharedExpenseCategoryWriterV1Test, CaptureReadsEveryCategoryByIdArchivedOnesToo) {
    runStatement(connection(),
                 "UPDATE expense_categories SET archived_at = '2024-06-01T00:00:00.000Z' WHERE "
                 "built_in_key = 'television'");
    const QList<SharedExpenseCategoryV1> values = captured();
    ASSERT_EQ(values.size(), 27);
    QStringList ids;
    for (const SharedExpenseCategoryV1& value : values) {
        ids << value.id().text();
        EXPECT_EQ(value.portfolioId(), *portfolio_);
        EXPECT_TRUE(value.builtInKey().has_value());
    }
    QStringList sorted = ids;
    sorted.sort();
    EXPECT_EQ(ids, sorted);
    const auto television =
        std::find_if(values.cbegin(), values.cend(), [](const SharedExpenseCategoryV1& value) {
            return value.builtInKey() == QStringLiteral("television");
        });
    ASSERT_NE(television, values.cend());
    EXPECT_EQ(television->content().value(QStringLiteral("archived_at")),
              CanonicalValue("2024-06-01T00:00:00.000Z"));
    EXPECT_TRUE(
        captured(DomainId::parse(QString::fromLatin1(categoryWriterOther)).value()).isEmpty());

    // A stored row that no value can hold fails the capture.
    runStatement(connection(), "PRAGMA ignore_check_constraints = 1");
    runStatement(connection(),
                 "UPDATE expense_categories SET display_order = 1000001 WHERE built_in_key = "
                 "'cleaning'");
    EXPECT_EQ(SharedExpenseCategoryWriterV1::capture(*gateway_, *portfolio_).error().code,
              QStringLiteral("invalid_expense_category"));
}

TEST_F(SharedExpenseCategoryWriterV1Test, WritesOnlyNewAndChangedCategories) {
    const QList<SharedExpenseCategoryV1> stored = captured();
    const auto before = state();
    EXPECT_EQ(materialized(stored), std::nullopt);
    EXPECT_EQ(state(), before);

    QList<SharedExpenseCategoryV1> next = stored;
    next[0] = categoryWriterWith(stored[0], {{"display_name", "Cleaning crew"},
                                             {"display_order", "42"},
                                             {"archived_at", "2024-07-01T00:00:00.000Z"},
                                             {"updated_at", "2024-07-01T00:00:00.123456Z"}});
    next.append(custom(categoryWriterNewId));
    next.append(custom(categoryWriterSecondId));
    EXPECT_EQ(materialized(next), std::nullopt);
    const QList<SharedExpenseCategoryV1> written = captured();
    ASSERT_EQ(written.size(), 29);
    for (const SharedExpenseCategoryV1& value : next) {
        const auto found =
            std::find_if(written.cbegin(), written.cend(),
                         [&value](const auto& held) { return held.id() == value.id(); });
        ASSERT_NE(found, written.cend());
        EXPECT_EQ(found->content(), value.content());
    }
    // Two rows inserted and one updated.
    EXPECT_EQ(state().second, before.second + 3);

    // A portfolio without categories takes an empty list.
    EXPECT_EQ(materialized({}, DomainId::parse(QString::fromLatin1(categoryWriterOther)).value()),
              std::nullopt);
}

TEST_F(SharedExpenseCategoryWriterV1Test, RefusalsWriteNothing) {
    const QList<SharedExpenseCategoryV1> stored = captured();
    const SharedExpenseCategoryV1& first = stored.front();
    const auto replaced = [&stored](const SharedExpenseCategoryV1& value) {
        QList<SharedExpenseCategoryV1> list = stored;
        list[0] = value;
        return list;
    };
    const auto plus = [&stored](std::initializer_list<SharedExpenseCategoryV1> values) {
        QList<SharedExpenseCategoryV1> list = stored;
        list.append(values);
        return list;
    };
    // A category of the other portfolio under the id this list then reuses.
    {
        SyncTransaction transaction(gateway_->database());
        SharedExpenseCategoryWriterV1::insertRow(
            transaction, custom(categoryWriterSecondId, categoryWriterOther));
    }
    struct Case {
        const char* name;
        QList<SharedExpenseCategoryV1> categories;
        const char* failure;
    };
    const Case cases[] = {
        {"a repeated id", plus({first}), "invalid_expense_category_set"},
        {"another portfolio's category", plus({custom(categoryWriterNewId, categoryWriterOther)}),
         "invalid_expense_category_set"},
        {"a repeated built-in key",
         plus({categoryWriterWith(first, {{"id", categoryWriterNewId}})}),
         "duplicate_expense_category_builtin"},
        {"a missing category", stored.mid(1), "expense_category_removal_requires_tombstone"},
        {"an empty list", {}, "expense_category_removal_requires_tombstone"},
        {"another utility flag",
         replaced(categoryWriterWith(first, {{"is_utility_service", true}})),
         "expense_category_identity_changed"},
        {"another origin",
         replaced(categoryWriterWith(first, {{"origin", "custom"}, {"built_in_key", nullptr}})),
         "expense_category_identity_changed"},
        {"another receipt expectation",
         replaced(categoryWriterWith(first, {{"receipt_expectation", "notExpected"}})),
         "expense_category_identity_changed"},
        {"other treatments",
         replaced(categoryWriterWith(first, {{"allowed_treatments_json", "[\"unreviewed\"]"}})),
         "expense_category_identity_changed"},
        {"another created instant",
         replaced(categoryWriterWith(first, {{"created_at", "2020-01-01T00:00:00.000Z"}})),
         "expense_category_identity_changed"},
        {"an id of another portfolio",
         plus({custom(categoryWriterNewId), custom(categoryWriterSecondId)}),
         "expense_category_identity_collision"},
    };
    const auto before = state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(materialized(c.categories), QString::fromLatin1(c.failure));
        EXPECT_EQ(state(), before);
    }

    SyncTransaction ended(gateway_->database());
    ended.close();
    try {
        SharedExpenseCategoryWriterV1::materialize(*gateway_, ended, *portfolio_, stored);
        ADD_FAILURE() << "an ended transaction was used";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("transaction_ended"));
    }
    const auto elsewhere =
        testing::openTestWorkspace(dir_.filePath(QStringLiteral("elsewhere.sqlite")));
    SyncTransaction foreign(elsewhere->database());
    try {
        SharedExpenseCategoryWriterV1::materialize(*gateway_, foreign, *portfolio_, stored);
        ADD_FAILURE() << "another database's transaction was used";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("wrong_projection_owner"));
    }
    EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace corvel::data
