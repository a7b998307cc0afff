#include "corvel_data/replica/canonical_mortgage_family_v1.h"

#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/tests/replica/mortgage_fixtures.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using namespace testing;

class CanonicalMortgageFamilyV1Test : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        cabin = listing(QStringLiteral("Cabin")).id.text();
    }

    // The fixture's map with the workspace's portfolio and listing in place of the fixture's.
    CanonicalMap bound(const CanonicalMap& map) const {
        CanonicalMap result;
        for (const auto& [key, value] : map.members()) {
            const QString* text = value.toString();
            if (text == nullptr) {
                result.insert(key, value);
                continue;
            }
            QString replaced = *text;
            replaced.replace(QLatin1String(mgPortfolio), portfolio.text());
            replaced.replace(QLatin1String(mgListing), cabin);
            result.insert(key, replaced);
        }
        return result;
    }

    // Stores one value map as its row in this workspace.
    void insert(const char* table, const CanonicalMap& map) {
        mgInsertRow(db(), table, map, portfolio.text(), cabin);
    }

    std::expected<SharedMortgagesV1, sync::SyncFailure> capture() {
        return CanonicalMortgageFamilyV1::capture(*gateway, portfolio, mgAcceptInput());
    }

    QString cabin;
};

TEST_F(CanonicalMortgageFamilyV1Test, APortfolioWithoutMortgagesHasAnEmptyFamily) {
    auto captured = capture();
    ASSERT_TRUE(captured.has_value()) << captured.error().code.toStdString();
    EXPECT_TRUE(captured->values().isEmpty());
}

TEST_F(CanonicalMortgageFamilyV1Test, StoredRowsBecomeTheValuesTheyWereWrittenFrom) {
    QList<SharedMortgageValueV1> expected;
    for (const auto& [table, map] : mgBaseFamily()) {
        insert(table, map);
        expected.append(*SharedMortgageValueV1::decode(QString::fromLatin1(table), bound(map),
                                                       mgAcceptInput()));
    }
    auto captured = capture();
    ASSERT_TRUE(captured.has_value()) << captured.error().code.toStdString();
    auto built = SharedMortgagesV1::make(portfolio, expected);
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(captured->values().size(), built->values().size());
    for (qsizetype i = 0; i < built->values().size(); ++i) {
        EXPECT_EQ(captured->values()[i].change(), built->values()[i].change());
    }
}

TEST_F(CanonicalMortgageFamilyV1Test, ARowOutsideItsValueFormFailsTheCapture) {
    struct Case {
        const char* name;
        qsizetype index;
        CanonicalMap map;
        const char* code;
    };
    CanonicalMap extraKey = mgTaxCategory();
    extraKey.insert(QStringLiteral("colour"), "red");
    const Case cases[] = {
        {"a category with an unknown key", 4,
         mgWith(mgAnnualRootMap(), {{"categories_json", mgText(sync::CanonicalList{extraKey})}}),
         "unknown_mortgage_payload_field"},
        {"a root whose notes differ from its revision", 2,
         mgWith(mgMonthlyRootMap(), {{"notes", "April"}}), "mortgage_current_revision_mismatch"},
        {"a blank loan name", 0, mgWith(mgObligationMap(), {{"display_name", "   "}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runStatement(db(), "SAVEPOINT mg_case");
        QList<MgEntry> rows = mgBaseFamily();
        rows[c.index].second = c.map;
        for (const auto& [table, map] : rows) {
            insert(table, map);
        }
        auto captured = capture();
        ASSERT_FALSE(captured.has_value());
        EXPECT_EQ(captured.error().code, QString::fromLatin1(c.code));
        runStatement(db(), "ROLLBACK TO mg_case");
        runStatement(db(), "RELEASE mg_case");
    }
}

}  // namespace
}  // namespace corvel::data
