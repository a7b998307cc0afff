#pragma once

#include "corvel_data/tests/tables/record_tables_fixture.h"

#include <QMap>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The seeded workspace of the record table trigger tests, and the table-driven test that runs
// a statement on it and expects a trigger to abort it with a given code.
namespace corvel::data::testing {

// Every id of the seeded workspace, by the name the statements below use in braces.
inline const QMap<QString, QString>& ids() {
    static const QMap<QString, QString> names = [] {
        QMap<QString, QString> all{
            {QStringLiteral("P"), QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057")},
            {QStringLiteral("T0"), QStringLiteral("2025-03-01T14:05:09.000Z")},
            {QStringLiteral("T1"), QStringLiteral("2025-04-01T09:00:00.000Z")},
            {QStringLiteral("H64"), QString(64, u'a')},
            {QStringLiteral("K64"), QString(64, u'b')},
        };
        // Short names of records; each gets a distinct id of the UUIDv7 shape.
        const char* records[] = {"P2", "A",  "B",   "E",   "X",  "F",    "G",  "GA", "M",
                                 "L",  "AT", "AT2", "T",   "TA", "D",    "DA", "C",  "CA",
                                 "CU", "C2", "EX",  "S",   "IT", "IT2",  "IB", "IR", "N1",
                                 "N2", "N3", "V",   "W",   "Q",  "Y",    "Z",  "R2", "L2",
                                 "MP", "J",  "EX2", "IT3", "S2", "CORR", "ADJ"};
        int serial = 1;
        for (const char* record : records) {
            all.insert(QString::fromLatin1(record), QStringLiteral("01890a5d-ac96-7000-8000-%1")
                                                        .arg(serial++, 12, 10, QLatin1Char('0')));
        }
        return all;
    }();
    return names;
}

inline QByteArray expand(const char* sql) {
    QString text = QString::fromUtf8(sql);
    for (auto it = ids().begin(); it != ids().end(); ++it) {
        text.replace(u'{' + it.key() + u'}', it.value());
    }
    return text.toUtf8();
}

// A workspace with two portfolios (the second archived), listings, a group with one member,
// a listing platform, attachments, date tags, dashboards, expense categories, an expense, a
// three-night stay with its income and an import batch with one ready row.
inline constexpr const char* seed[] = {
    "INSERT INTO portfolios VALUES ('{P2}', 'Old', 0, '{T0}', '{T0}', '{T0}')",
    "INSERT INTO properties VALUES ('{A}', '{P}', 'Alder', 'USD', 'America/Chicago', NULL, '{T0}', "
    "'{T0}', NULL), ('{B}', '{P}', 'Birch', 'USD', 'America/Chicago', NULL, '{T0}', '{T0}', "
    "NULL), ('{E}', '{P}', 'Elm', 'EUR', 'Europe/Berlin', NULL, '{T0}', '{T0}', NULL), ('{X}', "
    "'{P}', 'Gone', 'USD', 'America/Chicago', NULL, '{T0}', '{T0}', '{T0}'), ('{F}', '{P2}', "
    "'Far', 'USD', 'America/Chicago', NULL, '{T0}', '{T0}', NULL)",
    "INSERT INTO property_groups VALUES ('{G}', '{P}', 'Coast', '{T0}', '{T0}', NULL), ('{GA}', "
    "'{P}', 'Old', '{T0}', '{T0}', '{T0}')",
    "INSERT INTO property_group_memberships VALUES ('{M}', '{P}', '{G}', '{A}', '{T0}', NULL, "
    "'{T0}')",
    "INSERT INTO property_listing_platforms VALUES ('{L}', '{P}', '{A}', 'airbnb', 'Airbnb', 0, 1, "
    "'{T0}', '{T0}', NULL)",
    "INSERT INTO attachment_metadata VALUES ('{AT}', '{P}', '{T0}'), ('{AT2}', '{P2}', '{T0}')",
    "INSERT INTO date_tags VALUES ('{T}', '{P}', 'high_season', 'High season', NULL, '{T0}', "
    "'{T0}', NULL), ('{TA}', '{P}', 'old_tag', 'Old', NULL, '{T0}', '{T0}', '{T0}')",
    "INSERT INTO dashboard_definitions VALUES ('{D}', '{P}', 'main', 'Main', 'custom', "
    "'property', '{A}', '[]', 1, 1, 'active', '{T0}', '{T0}', NULL), ('{DA}', '{P}', 'old', "
    "'Old', 'custom', 'portfolio', NULL, '[]', 1, 1, 'archived', '{T0}', '{T0}', '{T0}')",
    "INSERT INTO expense_categories VALUES ('{C}', '{P}', 'builtIn', 'cleaning', 'Cleaning', "
    "100, 'expected', '[\"operating\"]', '{T0}', '{T0}', NULL, 0), ('{CA}', '{P}', 'custom', "
    "NULL, 'Old', 200, 'expected', '[\"operating\"]', '{T0}', '{T0}', '{T0}', 0), ('{CU}', '{P}', "
    "'custom', NULL, 'Solar', 300, 'expected', '[\"operating\"]', '{T0}', '{T0}', NULL, 1), "
    "('{C2}', '{P2}', 'custom', NULL, 'Other', 100, 'expected', '[\"operating\"]', '{T0}', "
    "'{T0}', NULL, 0)",
    "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
    "original_currency_code, source_kind, receipt_expectation, review_state, treatment_kind, "
    "target_kind, target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
    "VALUES ('{EX}', '{P}', '{C}', '2024-03-01', 5000, 'USD', 'manual', 'expected', 'pending', "
    "'operating', 'property', '{A}', 'notRequired', 1, '{T0}', '{T0}')",
    "INSERT INTO stays VALUES ('{S}', '{P}', '{A}', '2024-03-01', '2024-03-04', 30000, 'USD', "
    "'manual', NULL, NULL, NULL, 'confirmed', 'incomplete', NULL, '{T0}', '{T0}', NULL)",
    "INSERT INTO income_transactions VALUES ('{IT}', '{P}', '{A}', '{S}', '2024-03-04', NULL, "
    "NULL, 30000, 'USD', 'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', "
    "'{T0}', NULL), ('{IT2}', '{P}', '{A}', NULL, '2024-03-10', NULL, NULL, 9000, 'USD', "
    "'accommodation', 'manual', NULL, NULL, NULL, 'confirmed', '{T0}', '{T0}', NULL)",
    "INSERT INTO import_batches VALUES ('{IB}', '{P}', 'airbnb_reservations_us_en', '1', '{H64}', "
    "'none', 'ready', 'pending', 'notRequested', 'batch-1', NULL, NULL, NULL, '{T0}', '{T0}', "
    "NULL, NULL)",
    "INSERT INTO import_rows VALUES ('{IR}', '{IB}', 0, '{H64}', 'r:1', 'listing-1', NULL, NULL, "
    "'none', 'ready', NULL, '2024-03-01', '2024-03-04', 'USD', 30000, 0, NULL, '{T0}', '{T0}')",
};

// Nightly rows of version "v1" for the three nights of the seeded stay.
inline constexpr char threeNights[] =
    "INSERT INTO stay_nightly_values (id, stay_id, property_id, local_date, amount_minor, "
    "currency_code, provenance_state, provenance_version, created_at) VALUES ('{N1}', '{S}', "
    "'{A}', '2024-03-01', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N2}', '{S}', "
    "'{A}', '2024-03-02', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}'), ('{N3}', '{S}', "
    "'{A}', '2024-03-03', 10000, 'USD', 'userConfirmedExact', 'v1', '{T0}')";

inline constexpr char importedStay[] =
    "INSERT INTO stays VALUES ('{S2}', '{P}', '{A}', '2024-05-01', '2024-05-03', 20000, 'USD', "
    "'import', 'row-1', NULL, '{IB}', 'confirmed', 'incomplete', NULL, '{T0}', '{T0}', NULL)";

inline constexpr char stayLink[] =
    "INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'stay', '{S2}', '{T0}', "
    "'link-1', '{T0}', NULL)";

struct TriggerAbortCase {
    const char* name;
    std::vector<const char*> setup;
    const char* statement;
    const char* code;
};

inline std::string caseName(const ::testing::TestParamInfo<TriggerAbortCase>& info) {
    return info.param.name;
}

class SeededRecordTablesTest : public testing::RecordTablesTest {
protected:
    void SetUp() override {
        RecordTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(db.exec("BEGIN"));
        for (const char* sql : seed) {
            ok(db.exec(expand(sql)));
        }
        ok(db.exec("COMMIT"));
    }

    void run(const char* sql) { ok(db.exec(expand(sql))); }
};

class RecordTableTriggerAborts : public SeededRecordTablesTest,
                                 public ::testing::WithParamInterface<TriggerAbortCase> {};

}  // namespace corvel::data::testing
