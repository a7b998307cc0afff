#include "corvel_workflows/imports/csv/deterministic_import_csv_analyzer.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/certified_import_profile_catalog.h"
#include "corvel_workflows/imports/csv/csv_generic_row_normalizer.h"
#include "corvel_workflows/imports/csv/csv_profile_parser.h"
#include "corvel_workflows/imports/csv/import_row_hasher.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace corvel::workflows {
namespace {

using domain::ImportFinancialComponent;

const QByteArray kAnalysisHeader =
    "Confirmation code,Status,Guest name,Start date,End date,# of nights,Booked,Listing,Earnings\n";

QList<CsvImportProfile> analysisProfiles() {
    return *CertifiedImportProfileCatalog::builtIn().currentDetectionProfiles();
}

ImportCsvAnalysis analyzeBytes(const QByteArray& bytes,
                               const CsvAnalysisCancellationToken* token = nullptr,
                               CsvAnalysisProgressCallback onProgress = {}) {
    ImportCsvAnalysisRequest request;
    request.document = bytes;
    request.profiles = analysisProfiles();
    request.maxBytes = 20971520;
    request.cancellationToken = token;
    request.onProgress = std::move(onProgress);
    return DeterministicImportCsvAnalyzer().analyze(request);
}

QString analyzerSha(const QByteArray& text) {
    return base::Sha256::hexDigest(text);
}

std::optional<engine::LocalDate> analyzerDate(int year, int month, int day) {
    return *engine::LocalDate::create(year, month, day);
}

QByteArray reservationLine(int number, const QByteArray& listing = "Cozy Loft") {
    return "HM" + QByteArray::number(100000 + number) + ",Past guest,Guest " +
           QByteArray::number(number) + ",3/1/2024,3/5/2024,4,2/1/2024," + listing + ",$" +
           QByteArray::number(number) + ".25\n";
}

TEST(DeterministicImportCsvAnalyzerTest, NormalisesAReservationRowIntoHashedIdentities) {
    const ImportCsvAnalysis analysis =
        analyzeBytes(kAnalysisHeader +
                     "HMABC12345,Past guest,Seeded Guest,3/1/2024,3/5/2024,4,2024-02-01,"
                     "Cozy Loft,$123.45\n");
    ASSERT_EQ(analysis.rows.size(), 1);
    EXPECT_TRUE(analysis.resultCodes.isEmpty());
    EXPECT_TRUE(analysis.issues.isEmpty());
    ASSERT_TRUE(analysis.profile.has_value());
    EXPECT_EQ(analysis.profile->version(), "1.1.0");

    const ImportNormalizedRow& row = analysis.rows.front();
    const QString listing = analyzerSha("listing|airbnb_reservations_us_en|Cozy Loft");
    const QString reference = analyzerSha("reference|airbnb_reservations_us_en|HMABC12345");
    EXPECT_EQ(row.rowIndex, 2);
    EXPECT_EQ(row.rowClass, ImportRowClass::reservationEarning);
    EXPECT_EQ(row.sourceListingKey(), listing);
    ASSERT_TRUE(row.bookingReference.has_value());
    EXPECT_EQ(row.bookingReference->hex(), reference);
    EXPECT_EQ(row.transactionDate(), analyzerDate(2024, 3, 5));
    EXPECT_EQ(row.startDate(), analyzerDate(2024, 3, 1));
    EXPECT_EQ(row.endDate(), analyzerDate(2024, 3, 5));
    EXPECT_EQ(row.bookingDate(), analyzerDate(2024, 2, 1));
    EXPECT_EQ(row.confirmationCode, "HMABC12345");
    EXPECT_EQ(row.currencyCode(), "USD");
    EXPECT_EQ(row.components,
              (ImportNormalizedComponents{
                  {ImportFinancialComponent::netRentalPayout, 12345, QStringLiteral("USD")}}));
    EXPECT_EQ(row.rowFingerprint.hex(),
              analyzerSha("airbnb_reservations_us_en|1.1.0|reservation_earning|" +
                          listing.toLatin1() + "|" + reference.toLatin1() +
                          "|2024-03-05|2024-03-01|2024-03-05|USD|net_rental_payout:12345:USD"));

    // Nothing of the guest reaches the analysis.
    EXPECT_EQ(analysis.diagnostics.normalizedHeaderKeys,
              (QStringList{"booked_date", "earnings", "end_date", "listing", "night_count",
                           "start_date", "status"}));
    EXPECT_EQ(analysis.metadata.headerSignature,
              analyzerSha("booked_date|earnings|end_date|listing|night_count|start_date|status"));
    EXPECT_EQ(analysis.diagnostics.rowClassCounts,
              (QList<std::pair<ImportRowClass, qint64>>{{ImportRowClass::reservationEarning, 1}}));
}

TEST(DeterministicImportCsvAnalyzerTest, RaisesFieldIssuesForCellsItCannotRead) {
    struct Case {
        const char* line;
        QStringList issueKeys;
        std::optional<std::int64_t> earnings;
    };
    const Case cases[]{
        {"HM1,Past guest,G,3/1/2024,3/5/2024,4,,Loft,\"$1,234.50\"", {"earnings"}, {}},
        {"HM1,Past guest,G,3/1/2024,3/5/2024,4,,Loft,$1234.50", {}, 123450},
        {"HM1,Past guest,G,3/1/2024,3/5/2024,4,,Loft,$-12.00", {"earnings"}, {}},
        {"HM1,Past guest,G,3/1/2024,3/5/2024,4,,Loft,$12.5", {"earnings"}, {}},
        {"HM1,Past guest,G,3/1/2024,3/5/2024,4,,Loft,$012.50", {"earnings"}, {}},
        {"HM1,Checked in,G,3/1/2024,3/5/2024,4,,Loft,$1.00", {"status"}, 100},
        {"HM1,Past guest,G,2/29/2023,3/5/2023,4,,Loft,$1.00", {"start_date", "night_count"}, 100},
        {"HM1,Past guest,G,3/1/2024,13/5/2024,4,,Loft,$1.00",
         {"end_date", "end_date", "night_count"},
         100},
        {"HM1,Past guest,G,3/1/2024,3/4/2024,03,,Loft,$1.00", {"night_count"}, 100},
        {"HM1,Past guest,G,3/1/2024,3/4/2024,4,,Loft,$1.00", {"night_count"}, 100},
        {"HM1,Past guest,G,3/1/2024,3/4/2024,3,13/01/2024,,$1.00", {"listing"}, 100},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        const ImportCsvAnalysis analysis =
            analyzeBytes(kAnalysisHeader + QByteArray(testCase.line) + "\n");
        ASSERT_EQ(analysis.rows.size(), 1);
        const ImportNormalizedRow& row = analysis.rows.front();
        QStringList keys;
        for (const ImportFieldIssue& issue : analysis.issues) {
            keys.append(issue.headerKey);
            EXPECT_EQ(issue.code, ImportResultCode::unknownRequiredSemantic);
            EXPECT_EQ(issue.rowIndex, 2);
        }
        EXPECT_EQ(keys, testCase.issueKeys);
        EXPECT_EQ(row.resultCodes, testCase.issueKeys.isEmpty()
                                       ? QList<ImportResultCode>{}
                                       : QList{ImportResultCode::unknownRequiredSemantic});
        if (testCase.earnings) {
            ASSERT_EQ(row.components.size(), 1);
            EXPECT_EQ(row.components.front().minorUnits, *testCase.earnings);
        } else {
            EXPECT_TRUE(row.components.isEmpty());
        }
        // An unreadable booked date is left out without an issue.
        EXPECT_EQ(row.bookingDate(), std::nullopt);
    }
}

TEST(DeterministicImportCsvAnalyzerTest, ClassifiesStatusesAndListsCodesOnceInCatalogueOrder) {
    const ImportCsvAnalysis analysis =
        analyzeBytes(kAnalysisHeader.trimmed() + ",Notes\n" +
                     "HM1,Confirmed,G,3/1/2024,3/5/2024,4,,Loft,$1.00,n\n"
                     "HM2,Unknown status,G,3/1/2024,3/5/2024,4,,Loft,$1.00,n\n"
                     "HM3,Canceled by guest,G,3/1/2024,3/5/2024,4,,Loft,$x,n\n");
    ASSERT_EQ(analysis.rows.size(), 3);
    EXPECT_EQ(analysis.rows[0].rowClass, ImportRowClass::scheduledReservation);
    EXPECT_EQ(analysis.rows[1].rowClass, ImportRowClass::unsupported);
    EXPECT_EQ(analysis.rows[2].rowClass, ImportRowClass::cancellationEarning);
    EXPECT_EQ(analysis.resultCodes, (QList{ImportResultCode::unknownRequiredSemantic,
                                           ImportResultCode::unknownOptionalColumn}));
    EXPECT_EQ(analysis.diagnostics.resultCodes, analysis.resultCodes);
    EXPECT_EQ(analysis.diagnostics.rowClassCounts,
              (QList<std::pair<ImportRowClass, qint64>>{{ImportRowClass::scheduledReservation, 1},
                                                        {ImportRowClass::unsupported, 1},
                                                        {ImportRowClass::cancellationEarning, 1}}));
}

TEST(DeterministicImportCsvAnalyzerTest, FingerprintsIgnoreColumnAndRowOrder) {
    const QByteArray first = reservationLine(1);
    const QByteArray second = reservationLine(2, "Cabin");
    const ImportCsvAnalysis forward = analyzeBytes(kAnalysisHeader + first + second);
    const ImportCsvAnalysis backward = analyzeBytes(kAnalysisHeader + second + first);
    const ImportCsvAnalysis reordered = analyzeBytes(
        "Listing,Earnings,Confirmation code,Status,Start date,End date,# of nights,Booked\n"
        "Cozy Loft,$1.25,HM100001,Past guest,3/1/2024,3/5/2024,4,2/1/2024\n");
    ASSERT_EQ(forward.rows.size(), 2);
    ASSERT_EQ(backward.rows.size(), 2);
    ASSERT_EQ(reordered.rows.size(), 1);
    EXPECT_EQ(forward.rows[0].rowFingerprint, backward.rows[1].rowFingerprint);
    EXPECT_EQ(forward.rows[1].rowFingerprint, backward.rows[0].rowFingerprint);
    EXPECT_NE(forward.rows[0].rowFingerprint, forward.rows[1].rowFingerprint);
    EXPECT_EQ(forward.rows[0].rowFingerprint, reordered.rows[0].rowFingerprint);
    // The guest column is dropped, so only its absence from the signature differs.
    EXPECT_EQ(forward.metadata.headerSignature, reordered.metadata.headerSignature);
}

TEST(DeterministicImportCsvAnalyzerTest, RefusedFilesCarryOneCodeAndNoRows) {
    const ImportCsvAnalysis empty = analyzeBytes(QByteArray());
    EXPECT_EQ(empty.resultCodes, QList{ImportResultCode::emptyFile});
    EXPECT_FALSE(empty.profile.has_value());
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_EQ(empty.metadata.encoding, "undetected");
    EXPECT_EQ(empty.metadata.delimiter, "undetected");
    EXPECT_EQ(empty.metadata.rowCount, 0);
    EXPECT_EQ(empty.metadata.fileHash, analyzerSha(QByteArray()));
    EXPECT_EQ(empty.metadata.headerSignature, analyzerSha(QByteArray()));

    const ImportCsvAnalysis missing = analyzeBytes(
        "Confirmation code,Status,Start date,End date,Listing,Earnings\nHM1,Past guest,3/1/2024,"
        "3/5/2024,Loft,$1.00\n");
    EXPECT_EQ(missing.resultCodes, QList{ImportResultCode::requiredHeaderMissing});
    EXPECT_EQ(missing.metadata.delimiter, ",");
    EXPECT_EQ(missing.metadata.encoding, "utf-8");
    EXPECT_EQ(missing.metadata.rowCount, 1);
    EXPECT_EQ(missing.diagnostics.missingHeaderKeys, QStringList{"night_count"});
    EXPECT_TRUE(missing.rows.isEmpty());
}

TEST(DeterministicImportCsvAnalyzerTest, ACancelStopsWithinSixtyFourRowsAndKeepsNoRows) {
    QByteArray text = kAnalysisHeader;
    for (int number = 0; number < 500; ++number) {
        text += reservationLine(number);
    }
    CsvAnalysisCancellationToken token;
    QList<CsvAnalysisProgress> rowProgress;
    const ImportCsvAnalysis analysis =
        analyzeBytes(text, &token, [&](const CsvAnalysisProgress& progress) {
            if (progress.total == 500) {
                rowProgress.append(progress);
                if (progress.done >= 192) {
                    token.cancel();
                }
            }
        });
    EXPECT_EQ(analysis.resultCodes, QList{ImportResultCode::cancelledBeforeCommit});
    EXPECT_TRUE(analysis.rows.isEmpty());
    EXPECT_TRUE(analysis.issues.isEmpty());
    EXPECT_EQ(analysis.metadata.rowCount, 256);
    EXPECT_EQ(analysis.metadata.delimiter, ",");
    EXPECT_EQ(rowProgress.front(), (CsvAnalysisProgress{0, 500}));
}

// The rows and issues of `text` normalised one by one, as the analysis should hold them.
void expectOneByOneResult(const QByteArray& text, const ImportCsvAnalysis& analysis) {
    const CsvProfileParseOutcome parsed =
        CsvProfileParser().parse(nullptr, {}, analysisProfiles(), text);
    ASSERT_TRUE(parsed.document.has_value());
    ASSERT_EQ(analysis.rows.size(), parsed.document->rowCount());
    const CsvGenericRowNormalizer normalizer(*parsed.document);
    ImportRowHasher hasher;
    QList<ImportFieldIssue> issues;
    for (qsizetype index = 0; index < parsed.document->rowCount(); ++index) {
        const ImportRowNormalization one =
            normalizer.normalize(parsed.document->row(index), hasher);
        ASSERT_EQ(analysis.rows[index], one.row) << index;
        issues.append(one.issues);
    }
    EXPECT_EQ(analysis.issues, issues);
}

QByteArray rowsWithAProblemNowAndThen(int rows) {
    QByteArray text = kAnalysisHeader;
    for (int number = 0; number < rows; ++number) {
        // A few listings over many rows, and a problem now and then.
        text += number % 97 == 0
                    ? "HM" + QByteArray::number(number) +
                          ",Past guest,G,3/1/2024,3/5/2024,5,,Loft,$1.00\n"
                    : reservationLine(number, "Listing " + QByteArray::number(number % 7));
    }
    return text;
}

TEST(DeterministicImportCsvAnalyzerTest, BlocksInParallelGiveTheOneByOneResult) {
    const QByteArray text = rowsWithAProblemNowAndThen(3000);
    QList<qint64> progressDone;
    const ImportCsvAnalysis analysis =
        analyzeBytes(text, nullptr, [&](const CsvAnalysisProgress& progress) {
            if (progress.total == 3000) {
                progressDone.append(progress.done);
            }
        });
    ASSERT_EQ(analysis.rows.size(), 3000);
    expectOneByOneResult(text, analysis);
    EXPECT_EQ(analysis.issues.size(), 31);

    // Progress before every block of 64 rows, then the end.
    ASSERT_EQ(progressDone.size(), 48);
    for (qsizetype block = 0; block < 47; ++block) {
        EXPECT_EQ(progressDone[block], block * 64);
    }
    EXPECT_EQ(progressDone.back(), 3000);
}

// Classes that first appear in late blocks, read side by side, are counted in order of their first
// row, and the codes of all blocks are gathered, as a pass over the rows one by one gives them.
TEST(DeterministicImportCsvAnalyzerTest, ClassCountsOfParallelBlocksFollowTheFirstRows) {
    QByteArray text = kAnalysisHeader;
    for (int number = 0; number < 2000; ++number) {
        QByteArray line = reservationLine(number, "Listing " + QByteArray::number(number % 5));
        if (number >= 1500 && number % 3 == 0) {
            line.replace("Past guest", "Unknown status");
        } else if (number >= 700 && number % 4 == 0) {
            line.replace("Past guest", "Confirmed");
        } else if (number >= 300 && number % 5 == 0) {
            line.replace("Past guest", "Canceled by guest");
        }
        text += line;
    }
    const ImportCsvAnalysis analysis = analyzeBytes(text);
    ASSERT_EQ(analysis.rows.size(), 2000);
    expectOneByOneResult(text, analysis);

    QList<std::pair<ImportRowClass, qint64>> counts;
    for (const ImportNormalizedRow& row : analysis.rows) {
        auto counted = std::find_if(counts.begin(), counts.end(), [&row](const auto& entry) {
            return entry.first == row.rowClass;
        });
        if (counted == counts.end()) {
            counts.append({row.rowClass, 1});
        } else {
            ++counted->second;
        }
    }
    EXPECT_EQ(analysis.diagnostics.rowClassCounts,
              (QList<std::pair<ImportRowClass, qint64>>{{ImportRowClass::reservationEarning, 1300},
                                                        {ImportRowClass::cancellationEarning, 250},
                                                        {ImportRowClass::scheduledReservation, 283},
                                                        {ImportRowClass::unsupported, 167}}));
    EXPECT_EQ(analysis.diagnostics.rowClassCounts, counts);
    EXPECT_EQ(analysis.resultCodes, QList{ImportResultCode::unknownRequiredSemantic});
}

// The confirmation codes of many rows share one block of text, yet each is a string of its own:
// terminated, unchanged by a change to another, and still whole after its neighbours are gone.
TEST(DeterministicImportCsvAnalyzerTest, PackedConfirmationCodesStayIndependentStrings) {
    QByteArray text = kAnalysisHeader;
    for (int number = 0; number < 300; ++number) {
        text += reservationLine(number);
    }
    text += "HM\xC3\xA9t\xC3\xA9,Past guest,G,3/1/2024,3/5/2024,4,,Loft,$1.00\n";
    std::optional<QString> kept;
    QString changed;
    {
        ImportCsvAnalysis analysis = analyzeBytes(text);
        ASSERT_EQ(analysis.rows.size(), 301);
        EXPECT_EQ(analysis.rows[300].confirmationCode, QStringLiteral("HM\u00E9t\u00E9"));
        for (qsizetype index = 0; index < 300; ++index) {
            const QString& code = *analysis.rows[index].confirmationCode;
            ASSERT_EQ(code, "HM" + QString::number(100000 + index)) << index;
            EXPECT_EQ(code.utf16()[code.size()], u'\0') << index;
        }
        changed = *analysis.rows[10].confirmationCode;
        changed.append(u"-x");
        changed.prepend(u"y-");
        kept = analysis.rows[11].confirmationCode;
        EXPECT_EQ(analysis.rows[9].confirmationCode, QStringLiteral("HM100009"));
        EXPECT_EQ(analysis.rows[10].confirmationCode, QStringLiteral("HM100010"));
    }
    EXPECT_EQ(changed, QStringLiteral("y-HM100010-x"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, QStringLiteral("HM100011"));
    kept->append(u"!");
    EXPECT_EQ(*kept, QStringLiteral("HM100011!"));
}

// The texts rows share (profile, listing key, currency) and their own (confirmation code) are
// still whole when the file's bytes are gone and the analysis has moved to another object.
TEST(DeterministicImportCsvAnalyzerTest, RowTextsOutliveTheFileAndTheMovedAnalysis) {
    std::optional<ImportCsvAnalysis> moved;
    {
        QByteArray text = kAnalysisHeader;
        for (int number = 0; number < 1000; ++number) {
            text += reservationLine(number, number % 2 == 0 ? "Cozy Loft" : "Lake Suite");
        }
        ImportCsvAnalysis analysis = analyzeBytes(text);
        text.fill('#');
        moved.emplace(std::move(analysis));
    }
    ASSERT_EQ(moved->rows.size(), 1000);
    const QString loftKey = analyzerSha("listing|airbnb_reservations_us_en|Cozy Loft");
    const QString suiteKey = analyzerSha("listing|airbnb_reservations_us_en|Lake Suite");
    const QList<ImportNormalizedRow> copies = moved->rows;
    moved.reset();
    for (qsizetype index = 0; index < copies.size(); ++index) {
        const ImportNormalizedRow& row = copies[index];
        ASSERT_EQ(row.profileId(), QStringLiteral("airbnb_reservations_us_en")) << index;
        ASSERT_EQ(row.profileVersion(), QStringLiteral("1.1.0")) << index;
        ASSERT_EQ(row.sourceListingKey(), index % 2 == 0 ? loftKey : suiteKey) << index;
        ASSERT_EQ(row.currencyCode(), QStringLiteral("USD")) << index;
        ASSERT_EQ(row.payoutReference(), std::nullopt) << index;
        ASSERT_EQ(row.confirmationCode, "HM" + QString::number(100000 + index)) << index;
        ASSERT_EQ(row.components.size(), 1) << index;
        ASSERT_EQ(row.components.front().currencyCode(), QStringLiteral("USD")) << index;
    }
}

// A file long enough to be hashed while it is read and normalised gives what the steps one after
// the other give, read from memory or from disk; refusals keep their codes and hashes.
TEST(DeterministicImportCsvAnalyzerTest, LongFileHashedAlongsideGivesTheSameAnalysis) {
    const QByteArray text = rowsWithAProblemNowAndThen(16000);
    ASSERT_GT(text.size(), 1 << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath("long.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    const ImportCsvAnalysis fromMemory = analyzeBytes(text);
    ImportCsvAnalysisRequest request;
    request.profiles = analysisProfiles();
    request.maxBytes = 20971520;
    const auto fromDisk = DeterministicImportCsvAnalyzer().analyzeFile(path, request);
    ASSERT_TRUE(fromDisk.has_value());
    for (const ImportCsvAnalysis* analysis : {&fromMemory, &*fromDisk}) {
        EXPECT_EQ(analysis->metadata.fileHash, analyzerSha(text));
        EXPECT_EQ(analysis->diagnostics.fileHash, analyzerSha(text));
        EXPECT_EQ(analysis->metadata.rowCount, 16000);
        EXPECT_EQ(analysis->resultCodes, QList{ImportResultCode::unknownRequiredSemantic});
        expectOneByOneResult(text, *analysis);
    }

    const QByteArray broken = text + "HM1,Past \"guest\",G,3/1/2024,3/5/2024,4,,Loft,$1.00\n";
    const ImportCsvAnalysis malformed = analyzeBytes(broken);
    EXPECT_EQ(malformed.resultCodes, QList{ImportResultCode::malformedCsv});
    EXPECT_EQ(malformed.metadata.fileHash, analyzerSha(broken));
    EXPECT_TRUE(malformed.rows.isEmpty());

    CsvAnalysisCancellationToken token;
    token.cancel();
    const ImportCsvAnalysis cancelled = analyzeBytes(text, &token);
    EXPECT_EQ(cancelled.resultCodes, QList{ImportResultCode::cancelledBeforeCommit});
    EXPECT_EQ(cancelled.metadata.fileHash, "not_computed_cancelled");
    EXPECT_TRUE(cancelled.rows.isEmpty());
}

}  // namespace
}  // namespace corvel::workflows
