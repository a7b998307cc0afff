#pragma once

#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <expected>
#include <functional>

namespace corvel::data::testing {

using AnalysisWrite = std::function<std::expected<void, PersistenceError>(sqlite::Connection&)>;

inline const char* const analysisAccepted = "";
// Any refusal of the database: a check, key, foreign key or trigger.
inline const char* const analysisRefused = "refused";

struct AnalysisRowsCase {
    const char* name;
    QList<AnalysisWrite> setup;
    AnalysisWrite subject;
    // analysisAccepted, analysisRefused, or the code a trigger aborts with.
    const char* outcome;
};

inline std::string analysisCaseName(const ::testing::TestParamInfo<AnalysisRowsCase>& info) {
    return info.param.name;
}

// Inserts the row made of `fields` after `edit` changed them.
template <class Row, class Edit>
AnalysisWrite analysisRowInsert(typename Row::Fields fields, Edit edit) {
    edit(fields);
    return [fields](sqlite::Connection& db) { return insertRow(db, Row(fields)); };
}

inline AnalysisWrite analysisStatement(const char* sql) {
    return [sql](sqlite::Connection& db) -> std::expected<void, PersistenceError> {
        if (auto done = db.exec(sql); !done) {
            return std::unexpected(done.error());
        }
        return {};
    };
}

inline QString analysisText(int length, QChar filler = u'k') {
    return QString(length, filler);
}

// Runs the setup writes, then the subject, and checks its outcome.
inline void expectAnalysisOutcome(sqlite::Connection& db, const AnalysisRowsCase& c) {
    for (const AnalysisWrite& write : c.setup) {
        const auto done = write(db);
        ASSERT_TRUE(done.has_value()) << describe(done.error());
    }
    const auto result = c.subject(db);
    if (QByteArrayView(c.outcome).isEmpty()) {
        EXPECT_TRUE(result.has_value()) << describe(result.error());
        return;
    }
    ASSERT_FALSE(result.has_value()) << "accepted";
    const auto* error = std::get_if<sqlite::SqliteError>(&result.error());
    ASSERT_NE(error, nullptr) << describe(result.error());
    EXPECT_TRUE(error->isConstraint()) << error->toString().toStdString();
    if (QByteArrayView(c.outcome) != QByteArrayView(analysisRefused)) {
        EXPECT_TRUE(error->isTriggerAbort());
        EXPECT_EQ(error->message(), QString::fromLatin1(c.outcome));
    }
}

}  // namespace corvel::data::testing
