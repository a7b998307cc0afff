#pragma once

#include "corvel_workflows/imports/csv/csv_byte_decoder.h"
#include "corvel_workflows/imports/csv/csv_source_decode_outcome.h"
#include "corvel_workflows/imports/csv/import_csv_analysis.h"

#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace corvel::workflows {

// The whole input end of a CSV import: decodes the file, detects its certified profile, reads its
// rows and normalises every row into dates, cents and hashed identities. Deterministic: the same
// bytes and profiles always give the same analysis. Never throws for file content; every refusal
// is an analysis carrying exactly one code. Stateless.
//
// Runs on the calling thread; the rows are normalised in blocks of 64 that background workers
// help with, and the result equals a one-by-one pass. Cancellation is read and progress reported
// before every block, so a cancel is seen within 64 rows; a cancelled analysis keeps no rows.
// A file of a MiB or more is hashed on a worker while its text is read and its rows normalised
// (CsvByteDecoder::decodeWhileHashing: no progress per hashed chunk), and long texts are checked
// and read in pieces side by side; the analysis is the same.
class DeterministicImportCsvAnalyzer {
public:
    ImportCsvAnalysis analyze(const ImportCsvAnalysisRequest& request) const;

    // The same analysis of a file on disk, whose size is checked before any byte is read
    // (`request.document` is not used). Only the file system's own errors are failures.
    std::expected<ImportCsvAnalysis, CsvFileReadFailure> analyzeFile(
        const QString& path, const ImportCsvAnalysisRequest& request) const;

private:
    ImportCsvAnalysis analyzeDecoded(const CsvSourceDecodeOutcome& decoded,
                                     const ImportCsvAnalysisRequest& request) const;
    // The analysis of a decoded text; `end` is the progress to report last.
    ImportCsvAnalysis analyzeSource(const CsvDecodedSource& source,
                                    const ImportCsvAnalysisRequest& request,
                                    CsvAnalysisProgress& end) const;
    // The analysis of a text read while it was hashed, completed with the hash.
    ImportCsvAnalysis besideHash(
        const CsvSourceDecodeOutcome& decoded,
        std::optional<std::pair<ImportCsvAnalysis, CsvAnalysisProgress>> analysed,
        const ImportCsvAnalysisRequest& request) const;
};

}  // namespace corvel::workflows
