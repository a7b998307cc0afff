#include "corvel_data/replica/shared_income_writer_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/replica/income_family_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCryptographicHash>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;
using Kind = SharedIncomeValueV1::Kind;

// The data statements run on the connection, by their leading words ("INSERT INTO stays").
struct IncomeWriteTrace {
    QStringList statements;

    static int onStatement(unsigned, void* context, void*, void* text) {
        const QString sql = QString::fromUtf8(static_cast<const char*>(text));
        if (sql.startsWith(u"INSERT") || sql.startsWith(u"UPDATE")) {
            static_cast<IncomeWriteTrace*>(context)->statements
                << sql.section(u' ', 0, sql.startsWith(u"INSERT") ? 2 : 1);
        }
        return 0;
    }
};

class SharedIncomeWriterV1Test : public IncomeFamilyTest {
protected:
    // The fixture contents moved into this workspace's portfolio and listing.
    IncomeContents local(IncomeContents contents) const {
        for (auto& [kind, content] : contents) {
            for (const char* field : {"portfolio_id", "property_id"}) {
                const QString name = QString::fromLatin1(field);
                const CanonicalValue value = content.value(name);
                if (value.toString() != nullptr && *value.toString() == income_ids::portfolio) {
                    content.insert(name, portfolio.text());
                } else if (value.toString() != nullptr &&
                           *value.toString() == income_ids::listing) {
                    content.insert(name, property.text());
                }
            }
        }
        return contents;
    }

    SharedIncomeFamilyV1 family(const IncomeContents& contents) const {
        return incomeFamily(local(contents), portfolio.text()).value();
    }

    // A new three-night stay of 300.00 complete in version v1 with its extension, its
    // accommodation line, a cleaning line without a stay, and a receipt.
    static IncomeContents newStay() {
        using namespace income_ids;
        const QString line = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8420");
        return {
            {Kind::stay, stayContent()},
            {Kind::stayNightly, nightContent()},
            {Kind::stayNightly, nightContent({{"id", "01890a5d-ac96-774b-9cce-b302099a8421"},
                                              {"local_date", "2025-06-02"}})},
            {Kind::stayNightly, nightContent({{"id", "01890a5d-ac96-774b-9cce-b302099a8422"},
                                              {"local_date", "2025-06-03"}})},
            {Kind::stayExtension, stayExtensionContent()},
            {Kind::incomeTransaction, transactionContent()},
            {Kind::incomeExtension, incomeExtensionContent()},
            {Kind::incomeTransaction, transactionContent({{"id", line},
                                                          {"stay_id", CanonicalValue()},
                                                          {"amount_minor", "4000"},
                                                          {"component_kind", "cleaningFee"}})},
            {Kind::operationReceipt, receiptContent()},
        };
    }

    // The family written in a transaction of its own, committed when it passes and rolled back
    // when it fails; the failure's code.
    std::optional<QString> written(const SharedIncomeFamilyV1& target,
                                   IncomeWriteTrace* trace = nullptr) {
        runStatement(db(), "BEGIN IMMEDIATE");
        SyncTransaction transaction(gateway->database());
        sqlite3* handle = db().nativeHandle();
        if (trace != nullptr) {
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &IncomeWriteTrace::onStatement, trace);
        }
        std::optional<QString> failure;
        try {
            SharedIncomeWriterV1().materialize(*gateway, transaction, target);
        } catch (const sync::SyncFailure& refused) {
            failure = refused.code;
        }
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        runStatement(db(), failure ? "ROLLBACK" : "COMMIT");
        return failure;
    }

    static void expectSameFamily(const SharedIncomeFamilyV1& a, const SharedIncomeFamilyV1& b) {
        ASSERT_EQ(a.values().size(), b.values().size());
        for (qsizetype index = 0; index < a.values().size(); ++index) {
            EXPECT_EQ(a.values().at(index).entityKey(), b.values().at(index).entityKey());
            EXPECT_EQ(a.values().at(index).digest(), b.values().at(index).digest());
        }
    }

    QByteArray dumpDigest() const {
        return QCryptographicHash::hash(dump().toUtf8(), QCryptographicHash::Sha256).toHex();
    }
};

TEST_F(SharedIncomeWriterV1Test, WritesANewStayNightByNightAndReadsItBack) {
    const SharedIncomeFamilyV1 target = family(newStay());
    IncomeWriteTrace trace;
    ASSERT_EQ(written(target, &trace), std::nullopt);
    expectSameFamily(captured(), target);
    // Inserted incomplete, narrowed to each night in turn while it goes in, then completed.
    EXPECT_EQ(trace.statements.count(QStringLiteral("INSERT INTO stay_nightly_values")), 3);
    EXPECT_EQ(trace.statements.indexOf(QStringLiteral("INSERT INTO stays")), 0);
    EXPECT_EQ(trace.statements.count(QStringLiteral("UPDATE stays")), 2 + 3);
}

TEST_F(SharedIncomeWriterV1Test, WritingTheStoredFamilyAgainTouchesNoHistory) {
    seedEveryKind();
    const SharedIncomeFamilyV1 stored = captured();
    IncomeWriteTrace trace;
    ASSERT_EQ(written(stored, &trace), std::nullopt);
    expectSameFamily(captured(), stored);
    ASSERT_FALSE(trace.statements.isEmpty());
    for (const QString& statement : trace.statements) {
        EXPECT_TRUE(statement == u"UPDATE stays" || statement == u"UPDATE income_transactions")
            << statement.toStdString();
    }
}

TEST_F(SharedIncomeWriterV1Test, KeepsOlderNightsAndWritesNewOnesOutsideTheStay) {
    ASSERT_EQ(written(family(newStay())), std::nullopt);
    // The stay moves to two nights in July under version v2; v1 keeps its nights and gains one
    // dated after the stay's old check-out.
    IncomeContents moved = newStay();
    moved[0].second = stayContent({{"check_in_date", "2025-07-01"},
                                   {"check_out_date", "2025-07-03"},
                                   {"accommodation_amount_minor", "20000"},
                                   {"active_nightly_version", "v2"},
                                   {"updated_at", "2025-06-06T10:00:00.000Z"}});
    moved << std::pair{Kind::stayNightly,
                       nightContent({{"id", "01890a5d-ac96-774b-9cce-b302099a8430"},
                                     {"local_date", "2025-07-01"},
                                     {"provenance_version", "v2"}})}
          << std::pair{Kind::stayNightly,
                       nightContent({{"id", "01890a5d-ac96-774b-9cce-b302099a8431"},
                                     {"local_date", "2025-07-02"},
                                     {"provenance_version", "v2"}})}
          << std::pair{Kind::stayNightly,
                       nightContent({{"id", "01890a5d-ac96-774b-9cce-b302099a8432"},
                                     {"local_date", "2025-06-20"}})};
    moved[5].second = transactionContent({{"amount_minor", "20000"}});
    const SharedIncomeFamilyV1 target = family(moved);
    ASSERT_EQ(written(target), std::nullopt);
    expectSameFamily(captured(), target);
}

TEST_F(SharedIncomeWriterV1Test, ArchivesADuplicatedLineOnlyAfterItsDuplicateIsWritten) {
    using namespace income_ids;
    const QString duplicate = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8440");
    const IncomeContents contents{
        {Kind::incomeTransaction,
         transactionContent(
             {{"stay_id", CanonicalValue()}, {"archived_at", "2025-06-07T10:00:00.000Z"}})},
        {Kind::incomeExtension, incomeExtensionContent()},
        {Kind::incomeTransaction,
         transactionContent({{"id", duplicate}, {"stay_id", CanonicalValue()}})},
        {Kind::incomeExtension,
         incomeExtensionContent({{"income_transaction_id", duplicate},
                                 {"duplicated_from_transaction_id", transaction}})},
    };
    const SharedIncomeFamilyV1 target = family(contents);
    ASSERT_EQ(written(target), std::nullopt);
    expectSameFamily(captured(), target);
    EXPECT_EQ(query("SELECT archived_at FROM income_transactions WHERE id = '" +
                    transaction.toUtf8() + "'"),
              QStringList{QStringLiteral("2025-06-07T10:00:00.000Z")});
    ASSERT_EQ(written(target), std::nullopt);
    expectSameFamily(captured(), target);
}

TEST_F(SharedIncomeWriterV1Test, RefusesBeforeAnyWrite) {
    using namespace income_ids;
    ASSERT_EQ(written(family(newStay())), std::nullopt);
    const QString line = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8420");
    const QString newLine = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8450");
    auto plus = [](IncomeContents more) { return newStay() << more; };
    IncomeContents euroCleaning = newStay();
    euroCleaning[7].second = transactionContent({{"id", line},
                                                 {"stay_id", CanonicalValue()},
                                                 {"amount_minor", "4000"},
                                                 {"currency_code", "EUR"},
                                                 {"component_kind", "cleaningFee"}});
    IncomeContents noReceipt = newStay();
    noReceipt.removeLast();
    const CanonicalMap euroLine = transactionContent(
        {{"id", newLine}, {"stay_id", CanonicalValue()}, {"currency_code", "EUR"}});
    const CanonicalMap payoutLine = transactionContent(
        {{"id", newLine}, {"stay_id", CanonicalValue()}, {"amount_minor", "8500"}});
    struct Case {
        const char* name;
        SharedIncomeFamilyV1 target;
        const char* code;
    };
    const Case cases[] = {
        {"a line's currency changed", family(euroCleaning), "income_history_requires_rebase"},
        {"a stored receipt missing", family(noReceipt), "income_removal_requires_tombstone"},
        {"a euro line on a dollar listing", family(plus({{Kind::incomeTransaction, euroLine}})),
         "income_property_requires_resolution"},
        {"a payout on an unknown platform",
         family(plus({{Kind::incomeTransaction, payoutLine},
                      {Kind::incomeExtension,
                       incomeExtensionContent({{"income_transaction_id", newLine},
                                               {"financial_treatment_id", "net_rental_payout"},
                                               {"payout_breakdown_json",
                                                payoutText(CanonicalMap{
                                                    {"basis", "estimated_from_net_payout"}})}})}})),
         "income_reference_requires_resolution"},
        // The stored stay's id, claimed by a family of another portfolio.
        {"a stay id of another portfolio",
         incomeFamily({{Kind::stay, stayContent({{"portfolio_id", newLine},
                                                 {"property_id", property.text()}})}},
                      newLine)
             .value(),
         "income_identity_collision"},
    };
    const QByteArray before = dumpDigest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IncomeWriteTrace trace;
        EXPECT_EQ(written(c.target, &trace), QString::fromLatin1(c.code));
        EXPECT_TRUE(trace.statements.isEmpty()) << trace.statements.join(u", ").toStdString();
    }
    EXPECT_EQ(dumpDigest(), before);

    SyncTransaction ended(gateway->database());
    ended.close();
    const SharedIncomeFamilyV1 target = family(newStay());
    try {
        SharedIncomeWriterV1().materialize(*gateway, ended, target);
        ADD_FAILURE() << "an ended transaction was written";
    } catch (const sync::SyncFailure& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("transaction_ended"));
    }
}

}  // namespace
}  // namespace corvel::data
