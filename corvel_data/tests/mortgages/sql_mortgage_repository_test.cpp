#include "corvel_data/mortgages/sql_mortgage_repository.h"

#include "corvel_data/tests/replica/mortgage_write_fixture.h"

namespace corvel::data {
namespace {

using namespace testing;

class SqlMortgageRepositoryTest : public MortgageWriteTest {
protected:
    MortgageResult<QList<domain::MortgageRecord>> records(
        bool includeInactive = false, MortgageInputCheck check = mgAcceptInput()) {
        return SqlMortgageRepository(gateway->database(), std::move(check))
            .records(portfolio, includeInactive);
    }

    static QStringList ids(const QList<domain::MortgageRecord>& records) {
        QStringList ids;
        for (const domain::MortgageRecord& record : records) {
            ids << record.id.text();
        }
        return ids;
    }

    // Revision 2 of the monthly statement with `fields`, stored directly.
    void storeMonthlyRevision2(domain::MortgageRecordInputFields fields) {
        runStatement(db(),
                     "INSERT INTO mortgage_record_revisions(record_id,revision,portfolio_id,state,"
                     "input_json,created_at,updated_at) VALUES(?,2,?,'active',?,?,?)",
                     {QString::fromLatin1(mgMonthly), portfolio.text(),
                      boundText(mgInputText(std::move(fields))), QString::fromLatin1(mgCreated),
                      QString::fromLatin1(mgUpdated)});
    }
};

TEST_F(SqlMortgageRepositoryTest, ListsActiveRecordsOrAllOfThemByStatementDate) {
    auto none = records(true);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());

    // The annual document archived at its second revision.
    QList<SharedMortgageValueV1> all = values();
    sync::CanonicalMap archived =
        mgRevisionMap(mgAnnual, mgInputText(mgAnnualFields()), "2", "archived");
    all[3] = value("mortgage_record_revisions", archived);
    all.insert(3, value("mortgage_record_revisions",
                        mgRevisionMap(mgAnnual, mgInputText(mgAnnualFields()))));
    all[2] = rootOf(all[4]);
    ASSERT_EQ(written(family(all)), std::nullopt);

    auto active = records();
    ASSERT_TRUE(active.has_value()) << active.error().code.toStdString();
    EXPECT_EQ(ids(*active), QStringList{QString::fromLatin1(mgMonthly)});
    auto every = records(true);
    ASSERT_TRUE(every.has_value());
    EXPECT_EQ(ids(*every),
              (QStringList{QString::fromLatin1(mgAnnual), QString::fromLatin1(mgMonthly)}));
    EXPECT_EQ(every->front().state, domain::MortgageRecordState::archived);
    EXPECT_EQ(every->front().revision, 2);
    EXPECT_TRUE(every->back().sourceAvailable);
    EXPECT_EQ(every->back().input.fields().notes, QStringLiteral("March statement"));
}

TEST_F(SqlMortgageRepositoryTest, ARecordThatDisagreesWithItsRevisionFailsTheWholeList) {
    ASSERT_EQ(written(family(values())), std::nullopt);
    // Supporting documents belong to annual documents only.
    domain::MortgageRecordInputFields documented = mgMonthlyFields();
    documented.supportingDocuments = {
        *domain::MortgageSourceDocument::create(mgId(mgAnnual), mgId(mgLoan), QString(64, u'b'))};
    struct Case {
        const char* name;
        std::optional<domain::MortgageRecordInputFields> revision;
        const char* notes;
        bool refuseInput;
        const char* code;
        bool retry;
    };
    const Case cases[] = {
        {"no row of the current revision", std::nullopt, "March statement", false,
         "mortgage_revision_missing", false},
        {"notes differ from the revision", mgMonthlyFields(), "April", false,
         "mortgage_revision_projection_invalid", false},
        {"a monthly statement with supporting documents", documented, "March statement", false,
         "mortgage_payment_details_invalid", false},
        {"the engine refuses the input", mgMonthlyFields(), "March statement", true,
         "mortgage_persistence_unavailable", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runStatement(db(), "SAVEPOINT mg_read_case");
        if (c.revision) {
            storeMonthlyRevision2(*c.revision);
        }
        runStatement(db(), "UPDATE mortgage_records SET revision=2,notes=? WHERE id=?",
                     {QString::fromLatin1(c.notes), QString::fromLatin1(mgMonthly)});
        const MortgageInputCheck refuse = [](const domain::MortgageRecordInput&,
                                             const domain::DomainId&, const domain::DomainId&,
                                             std::int64_t) -> sync::ProtocolCheck {
            return sync::protocolFailure(QStringLiteral("mortgage_rental_use_invalid"));
        };
        auto read = records(true, c.refuseInput ? refuse : mgAcceptInput());
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, QString::fromLatin1(c.code));
        EXPECT_EQ(read.error().retry, c.retry);
        runStatement(db(), "ROLLBACK TO mg_read_case");
        runStatement(db(), "RELEASE mg_read_case");
    }
    // The read wrote nothing and left no savepoint behind.
    auto read = records(true);
    ASSERT_TRUE(read.has_value()) << read.error().code.toStdString();
    EXPECT_EQ(read->size(), 2);
}

}  // namespace
}  // namespace corvel::data
