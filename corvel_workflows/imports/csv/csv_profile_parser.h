#pragma once

#include "corvel_workflows/imports/csv/csv_analysis_cancellation_token.h"
#include "corvel_workflows/imports/csv/csv_analysis_progress.h"
#include "corvel_workflows/imports/csv/csv_import_profile.h"
#include "corvel_workflows/imports/csv/csv_profile_parse_outcome.h"
#include "corvel_workflows/imports/csv/csv_source_decode_outcome.h"

#include <QByteArray>
#include <QList>

namespace corvel::workflows {

// Reads a decoded CSV text under exactly one of the candidate profiles, or refuses it with a
// precise code. Each candidate delimiter gets one strict pass: the syntax is checked (a stray
// quote in an unquoted cell or an unterminated quote fails the delimiter), records are counted
// (a record with another number of cells than the header fails it; records whose cells are all
// empty are skipped), and when the header matches exactly one profile the kept columns of that
// profile are collected in the same pass. Cells are not copied: a row's texts point into the
// decoded text. Stateless; never throws for any text.
//
// Runs on the calling thread; cancellation is read before every candidate delimiter and after
// every record, and progress is reported before every candidate and after every 64 records.
class CsvProfileParser {
public:
    CsvProfileParseOutcome parse(const CsvAnalysisCancellationToken* cancellationToken,
                                 const CsvAnalysisProgressCallback& onProgress,
                                 const QList<CsvImportProfile>& profiles,
                                 const CsvDecodedSource& source) const;

    // The same over a UTF-8 text (the whole array).
    CsvProfileParseOutcome parse(const CsvAnalysisCancellationToken* cancellationToken,
                                 const CsvAnalysisProgressCallback& onProgress,
                                 const QList<CsvImportProfile>& profiles,
                                 const QByteArray& utf8Text) const;
};

}  // namespace corvel::workflows
