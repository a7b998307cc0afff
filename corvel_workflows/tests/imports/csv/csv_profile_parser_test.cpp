#include "corvel_workflows/imports/csv/csv_profile_parser.h"

#include "corvel_workflows/imports/csv/certified_import_profile_catalog.h"
#include "corvel_workflows/imports/csv/csv_byte_decoder.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvel::workflows {
namespace {

const QByteArray kGuest = "Seeded Guestname";
const QByteArray kContact = "seeded-contact@example.test";
const QByteArray kNote = "seeded note text";

const QByteArray kReservationsHeader =
    "Confirmation code,Status,Guest name,Contact,# of adults,# of children,# of infants,"
    "Start date,End date,# of nights,Booked,Listing,Earnings";

QList<CsvImportProfile> currentProfiles() {
    return *CertifiedImportProfileCatalog::builtIn().currentDetectionProfiles();
}

CsvProfileParseOutcome parseText(const QByteArray& text) {
    return CsvProfileParser().parse(nullptr, {}, currentProfiles(), text);
}

// A reservations export as the platform writes it, with a Notes column added by hand.
QByteArray reservationsExport() {
    return "\xEF\xBB\xBF" + kReservationsHeader + ",Notes\r\n" + "HMABC12345,Past guest,\"" +
           kGuest + "\",\"" + kContact +
           "\",2,0,0,1/5/2024,1/8/2024,3,12/1/2023,\"Loft \"\"Blue\"\" Riverside\",$450.00,\"" +
           kNote + "\r\nsecond line\"\r\n" + "HMXYZ67890,Confirmed,\"" + kGuest + "\"," + kContact +
           ",1,0,0,2/1/2024,2/3/2024,2,2024-01-10,Cabin,$200.00," + kNote + "\r\n" + "\r\n" +
           ",,,,,,,,,,,,,\r\n" +
           "HMQRS11111,Canceled by guest,,,1,0,0,3/1/2024,3/2/2024,1,,Cabin,$0.00,\r\n";
}

TEST(CsvProfileParserTest, ReadsAReservationsExportAndDropsPersonalColumns) {
    const QByteArray bytes = reservationsExport();
    const CsvSourceDecodeOutcome decoded = CsvByteDecoder().decode(bytes, nullptr, 20971520, {});
    ASSERT_TRUE(decoded.source().has_value());
    const CsvProfileParseOutcome outcome =
        CsvProfileParser().parse(nullptr, {}, currentProfiles(), *decoded.source());
    ASSERT_TRUE(outcome.document.has_value());
    EXPECT_FALSE(outcome.code.has_value());
    const CsvParsedDocument& document = *outcome.document;
    EXPECT_EQ(document.profile().descriptor().id(), "airbnb_reservations_us_en");
    EXPECT_EQ(document.profile().descriptor().version(), "1.1.0");
    EXPECT_EQ(document.resultCodes(), QList{ImportResultCode::unknownOptionalColumn});
    ASSERT_EQ(document.unknownHeaderKeys().size(), 1);
    EXPECT_TRUE(QRegularExpression("^unknown_header_[0-9a-f]{12}$")
                    .match(document.unknownHeaderKeys().front())
                    .hasMatch());
    EXPECT_EQ(document.normalizedHeaderKeys(),
              (QStringList{"adult_count", "booked_date", "child_count", "earnings", "end_date",
                           "infant_count", "listing", "night_count", "start_date", "status"}));
    EXPECT_EQ(outcome.delimiter, ",");
    EXPECT_EQ(outcome.rowCount, 3);
    ASSERT_EQ(document.rowCount(), 3);

    const CsvParsedRow first = document.row(0);
    EXPECT_EQ(first.rowIndex(), 2);
    EXPECT_EQ(first.value(u"listing")->toString(), "Loft \"Blue\" Riverside");
    EXPECT_EQ(first.value(u"confirmation_code")->toString(), "HMABC12345");
    EXPECT_EQ(first.value(u"earnings")->toString(), "$450.00");
    EXPECT_EQ(first.value(u"guest_name"), std::nullopt);
    // The record over two lines counts once; blank and all-empty records are not counted.
    EXPECT_EQ(document.row(1).rowIndex(), 3);
    EXPECT_EQ(document.row(1).value(u"booked_date")->toString(), "2024-01-10");
    EXPECT_EQ(document.row(2).rowIndex(), 4);
    EXPECT_EQ(document.row(2).value(u"booked_date")->toString(), "");

    // Nothing personal and no unknown column reaches the document.
    for (qsizetype r = 0; r < document.rowCount(); ++r) {
        const QMap<QString, QString> values = document.row(r).values();
        EXPECT_EQ(values.keys(), document.profile().retainedHeaderKeys());
        for (const QString& value : values) {
            for (const QByteArray& secret : {kGuest, kContact, kNote}) {
                EXPECT_FALSE(value.contains(QString::fromUtf8(secret))) << value.toStdString();
            }
        }
    }
    const QString listed = (outcome.normalizedHeaderKeys + outcome.unknownHeaderKeys +
                            outcome.missingHeaderKeys + document.columnKeys())
                               .join(u' ');
    for (const char* word : {"guest", "contact", "notes"}) {
        EXPECT_FALSE(listed.contains(QLatin1StringView(word))) << word;
    }
}

TEST(CsvProfileParserTest, RefusesBrokenSyntaxAndRaggedRecords) {
    const QByteArray row = "HMABC12345,Past guest,G,C,1,0,0,1/5/2024,1/8/2024,3,,Cabin,$1.00";
    const struct {
        const char* name;
        QByteArray text;
    } malformed[] = {
        {"stray quote", kReservationsHeader + "\n" + row +
                            "\nHM1,Past gu\"est,G,C,1,0,0,"
                            "1/5/2024,1/8/2024,3,,Cabin,$1.00\n"},
        {"one cell more", kReservationsHeader + "\n" + row + ",extra\n"},
        {"one cell less", kReservationsHeader + "\n" + row.left(row.lastIndexOf(',')) + "\n"},
        {"unterminated quote", kReservationsHeader + "\n\"" + row + "\n"},
        {"text after a closing quote", kReservationsHeader + "\n\"HM1\"x" + row.mid(10) + "\n"},
        {"only blank lines", "\r\n\n,,,\n"},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.name);
        const CsvProfileParseOutcome outcome = parseText(c.text);
        EXPECT_EQ(outcome.code, ImportResultCode::malformedCsv);
        EXPECT_EQ(outcome.delimiter, "undetected");
        EXPECT_EQ(outcome.rowCount, 0);
        EXPECT_FALSE(outcome.document.has_value());
    }
    // Trailing blank lines, bare CR line ends and a missing final line end are all fine.
    EXPECT_TRUE(parseText(kReservationsHeader + "\r" + row + "\n\n\n").document.has_value());
    EXPECT_TRUE(parseText(kReservationsHeader + "\n" + row).document.has_value());
}

TEST(CsvProfileParserTest, ReportsWhatTheBestHeaderLacks) {
    const QByteArray row = "HM1,Past guest,G,C,1,0,0,1/5/2024,1/8/2024,3,,Cabin,$1.00";
    QByteArray noNights = kReservationsHeader + "\n" + row + "\n" + row + "\n";
    noNights.replace(",# of nights", "");
    noNights.replace(",3,,Cabin", ",,Cabin");
    const CsvProfileParseOutcome missing = parseText(noNights);
    EXPECT_EQ(missing.code, ImportResultCode::requiredHeaderMissing);
    EXPECT_EQ(missing.delimiter, ",");
    EXPECT_EQ(missing.missingHeaderKeys, QStringList{"night_count"});
    EXPECT_EQ(missing.rowCount, 2);

    // A doubled column is never a match, though nothing is missing.
    QByteArray twice = kReservationsHeader + ",LISTING\n" + row + ",Cabin\n";
    const CsvProfileParseOutcome duplicate = parseText(twice);
    EXPECT_EQ(duplicate.code, ImportResultCode::requiredHeaderMissing);
    EXPECT_TRUE(duplicate.missingHeaderKeys.isEmpty());
    EXPECT_EQ(duplicate.normalizedHeaderKeys.count("listing"), 2);
}

TEST(CsvProfileParserTest, HeaderOfBothProfilesIsAmbiguous) {
    const QByteArray both =
        "confirmation code,status,start date,end date,# of nights,listing,earnings,date,type,"
        "booking date,nights,currency,amount,paid out,service fee,cleaning fee,gross earnings\n"
        "HM1,Past guest,1/5/2024,1/8/2024,3,Cabin,$1.00,1/8/2024,Reservation,1/1/2024,3,USD,"
        "1.00,1.00,0.00,0.00,1.00\n";
    const CsvProfileParseOutcome outcome = parseText(both);
    EXPECT_EQ(outcome.code, ImportResultCode::unknownRequiredSemantic);
    EXPECT_EQ(outcome.delimiter, ",");
    EXPECT_EQ(outcome.rowCount, 0);
}

TEST(CsvProfileParserTest, ReadsAnEarningsExportAndRefusesUnusableProfiles) {
    const QByteArray earnings =
        "Date,Type,Confirmation Code,Booking date,Start date,End date,Nights,Guest,Listing,"
        "Details,Reference code,Currency,Amount,Paid out,Service fee,Cleaning fee,"
        "Gross earnings\n"
        "01/08/2024,Reservation,HM1,01/01/2024,01/05/2024,01/08/2024,3," +
        kGuest + ",Cabin,\"" + kNote + "\",,USD,194.00,,6.00,0.00,200.00\n";
    const CsvProfileParseOutcome outcome = parseText(earnings);
    ASSERT_TRUE(outcome.document.has_value());
    EXPECT_EQ(outcome.document->profile().descriptor().id(), "airbnb_earnings_us_en");
    EXPECT_TRUE(outcome.document->resultCodes().isEmpty());
    const CsvParsedRow row = outcome.document->row(0);
    EXPECT_EQ(row.value(u"reference_code")->toString(), "");
    EXPECT_EQ(row.value(u"gross_earnings")->toString(), "200.00");
    EXPECT_EQ(row.value(u"fast_pay_fee"), std::nullopt);
    EXPECT_EQ(row.values().size(), outcome.document->columnKeys().size());
    EXPECT_FALSE(row.values().contains("guest"));

    EXPECT_EQ(CsvProfileParser().parse(nullptr, {}, {}, earnings).code,
              ImportResultCode::unknownRequiredSemantic);
    const CsvImportProfile valid = currentProfiles().front();
    CsvImportProfile::Fields fields{.descriptor = valid.descriptor(),
                                    .delimiters = {QStringLiteral(":")},
                                    .headerAliases = valid.headerAliases(),
                                    .rowClassHeaderKey = valid.rowClassHeaderKey(),
                                    .rowClasses = valid.rowClasses(),
                                    .nightCountHeaderKey = valid.nightCountHeaderKey()};
    const CsvProfileParseOutcome invalid =
        CsvProfileParser().parse(nullptr, {}, {CsvImportProfile(std::move(fields))}, earnings);
    EXPECT_EQ(invalid.code, ImportResultCode::unknownRequiredSemantic);
    EXPECT_EQ(invalid.delimiter, "undetected");
}

// The reading rules spelled out one character at a time: the strict syntax check, then an
// RFC 4180 reader that skips records whose cells are all empty. None when the text is refused.
std::optional<std::vector<std::vector<QByteArray>>> referenceRecords(const QByteArray& text) {
    enum class State { fieldStart, unquoted, quoted, afterQuote } state = State::fieldStart;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
            case State::fieldStart:
                state = c == '"'                               ? State::quoted
                        : (c == ',' || c == '\r' || c == '\n') ? State::fieldStart
                                                               : State::unquoted;
                break;
            case State::unquoted:
                if (c == '"') {
                    return std::nullopt;
                }
                state = (c == ',' || c == '\r' || c == '\n') ? State::fieldStart : state;
                break;
            case State::quoted:
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    ++i;
                } else if (c == '"') {
                    state = State::afterQuote;
                }
                break;
            case State::afterQuote:
                if (c != ',' && c != '\r' && c != '\n') {
                    return std::nullopt;
                }
                state = State::fieldStart;
                break;
        }
    }
    if (state == State::quoted) {
        return std::nullopt;
    }
    std::vector<std::vector<QByteArray>> records;
    std::vector<QByteArray> record;
    QByteArray cell;
    bool quoted = false;
    const auto endRecord = [&] {
        record.push_back(cell);
        cell.clear();
        if (std::any_of(record.begin(), record.end(),
                        [](const QByteArray& v) { return !v.isEmpty(); })) {
            records.push_back(record);
        }
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(cell);
            cell.clear();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            endRecord();
        } else {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !record.empty() || (!text.isEmpty() && text.back() == '"')) {
        endRecord();
    }
    for (const auto& r : records) {
        if (r.size() != records.front().size()) {
            return std::nullopt;
        }
    }
    return records;
}

CsvImportProfile listingOnlyProfile() {
    return CsvImportProfile(CsvImportProfile::Fields{
        .descriptor = ImportParserProfileDescriptor(
            "listing_only", "1.0.0", domain::ImportProfileSupportState::certified, "test_csv",
            {"USD"}, {"listing", "status"},
            {"confirmation_code", "start_date", "end_date", "night_count"}),
        .delimiters = {","},
        .rowClassHeaderKey = "status",
        .rowClasses = {{"a", ImportRowClass::reservationEarning}},
        .nightCountHeaderKey = "night_count",
    });
}

// Random texts of two-cell records built from cells that exercise the rules (quoted delimiters
// and line breaks, doubled quotes, empty cells, long cells crossing the 64-byte blocks the parser
// looks at together), blank records and every line end.
class RandomCsvBodies {
public:
    // With `ragged`, about one record in ten has a single cell.
    QByteArray body(int records, bool ragged) {
        const QByteArray cellsToUse[] = {"",        "a",          QByteArray(70, 'a'),
                                         "\"a,b\"", "\"x\"\"y\"", "\"l\r\nm\"",
                                         "\"\"",    "\"\"\"\""};
        const QByteArray lineEnds[] = {"\n", "\r\n", "\r"};
        QByteArray body;
        for (int r = 0; r < records; ++r) {
            body += cellsToUse[next() % 8];
            if (!ragged || next() % 10 != 0) {
                body += ",";
                body += cellsToUse[next() % 8];
            }
            if (r + 1 < records || next() % 2 == 0) {
                body += lineEnds[next() % 3];
            }
        }
        return body;
    }

    // One byte overwritten with a character that matters to the syntax; mostly a broken text.
    void damage(QByteArray& text) {
        const char noise[] = "a,\"\r\n";
        text[next() % text.size()] = noise[next() % 5];
    }

    std::uint32_t next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }

private:
    std::uint32_t seed_ = 12345;
};

// Checks a parse of `text` against the character-by-character rules; true when both accept it.
bool agreesWithReference(const CsvImportProfile& profile, const QByteArray& text) {
    const auto expected = referenceRecords(text);
    const CsvProfileParseOutcome outcome = CsvProfileParser().parse(nullptr, {}, {profile}, text);
    if (!expected) {
        EXPECT_EQ(outcome.code, ImportResultCode::malformedCsv);
        return false;
    }
    EXPECT_TRUE(outcome.document.has_value());
    if (!outcome.document) {
        return false;
    }
    const CsvParsedDocument& document = *outcome.document;
    EXPECT_EQ(document.rowCount(), static_cast<qsizetype>(expected->size()) - 1);
    for (qsizetype r = 0; r < std::min<qsizetype>(document.rowCount(), expected->size() - 1); ++r) {
        const auto& cells = (*expected)[static_cast<std::size_t>(r) + 1];
        if (document.row(r).value(u"listing")->toString() != QString::fromUtf8(cells[0]) ||
            document.row(r).value(u"status")->toString() != QString::fromUtf8(cells[1])) {
            ADD_FAILURE() << "record " << r + 2 << " differs";
            return false;
        }
    }
    return true;
}

TEST(CsvProfileParserTest, AgreesWithTheCharacterByCharacterRulesOnRandomTexts) {
    const CsvImportProfile listingOnly = listingOnlyProfile();
    // Every fourth text has one byte overwritten.
    RandomCsvBodies bodies;
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray body = bodies.body(static_cast<int>(bodies.next() % 8), true);
        if (round % 4 == 3 && !body.isEmpty()) {
            bodies.damage(body);
        }
        const QByteArray text = "listing,status\n" + body;
        SCOPED_TRACE(text.toStdString());
        accepted += agreesWithReference(listingOnly, text) ? 1 : 0;
    }
    EXPECT_GT(accepted, 1000);
}

// A long text is read in stretches side by side: split where records start, whatever quoted line
// breaks and doubled quotes lie near the split, and refused when any stretch holds a fault,
// including a quote early on that would shift every later split.
TEST(CsvProfileParserTest, LongTextsReadInStretchesAgreeWithTheRules) {
    const CsvImportProfile listingOnly = listingOnlyProfile();
    RandomCsvBodies bodies;
    const QByteArray firstHalf = bodies.body(55000, false);
    const QByteArray secondHalf = bodies.body(55000, false);
    const QByteArray text = "listing,status\n" + firstHalf + "\n" + secondHalf;
    ASSERT_GT(text.size(), 2 << 20);
    EXPECT_TRUE(agreesWithReference(listingOnly, text));

    int refused = 0;
    for (int round = 0; round < 6; ++round) {
        QByteArray damaged = text;
        bodies.damage(damaged);
        refused += agreesWithReference(listingOnly, damaged) ? 0 : 1;
    }
    QByteArray strayQuote = text;
    strayQuote.insert(text.indexOf(QByteArray(70, 'a')) + 1, '"');
    EXPECT_FALSE(agreesWithReference(listingOnly, strayQuote));
    EXPECT_FALSE(agreesWithReference(listingOnly,
                                     "listing,status\n" + firstHalf + "\nx,y,z\n" + secondHalf));
    EXPECT_FALSE(agreesWithReference(listingOnly, text + "\"open"));
    EXPECT_GT(refused, 0);
}

// Progress and cancellation of a long text read in stretches are those of one read.
TEST(CsvProfileParserTest, LongTextReportsEvery64thRecordAndSeesACancel) {
    QByteArray text = kReservationsHeader + "\n";
    for (int i = 0; text.size() < (3 << 20); ++i) {
        text += "HM" + QByteArray::number(i) +
                ",Past guest,G,C,1,0,0,1/5/2024,1/8/2024,3,,\"Cabin\r\n2\",$1.00\n";
    }
    std::vector<qint64> seen;
    const CsvProfileParseOutcome whole = CsvProfileParser().parse(
        nullptr,
        [&](const CsvAnalysisProgress& p) {
            if (p.done > 0 && p.total == p.done + 1) {
                seen.push_back(p.done);
            }
        },
        currentProfiles(), text);
    ASSERT_TRUE(whole.document.has_value());
    const qint64 records = whole.document->rowCount() + 1;
    ASSERT_EQ(static_cast<qint64>(seen.size()), records / 64);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], static_cast<qint64>(i + 1) * 64);
    }
    EXPECT_EQ(whole.document->row(whole.document->rowCount() - 1).value(u"listing")->toString(),
              "Cabin\r\n2");

    CsvAnalysisCancellationToken token;
    qint64 last = 0;
    const CsvProfileParseOutcome cancelled = CsvProfileParser().parse(
        &token,
        [&](const CsvAnalysisProgress& p) {
            last = p.done;
            if (p.done == 20480) {
                token.cancel();
            }
        },
        currentProfiles(), text);
    EXPECT_EQ(cancelled.code, ImportResultCode::cancelledBeforeCommit);
    EXPECT_EQ(last, 20480);
}

TEST(CsvProfileParserTest, CancellationIsSeenBetweenRecords) {
    QByteArray text = kReservationsHeader + "\n";
    for (int i = 0; i < 200; ++i) {
        text += "HM" + QByteArray::number(i) +
                ",Past guest,G,C,1,0,0,1/5/2024,1/8/2024,3,,Cabin,$1.00\n";
    }
    CsvAnalysisCancellationToken token;
    std::vector<CsvAnalysisProgress> seen;
    const CsvProfileParseOutcome outcome = CsvProfileParser().parse(
        &token,
        [&](const CsvAnalysisProgress& p) {
            seen.push_back(p);
            if (p.done == 128) {
                token.cancel();
            }
        },
        currentProfiles(), text);
    EXPECT_EQ(outcome.code, ImportResultCode::cancelledBeforeCommit);
    EXPECT_EQ(outcome.delimiter, "undetected");
    EXPECT_FALSE(outcome.document.has_value());
    EXPECT_EQ(seen, (std::vector<CsvAnalysisProgress>{{0, 1}, {64, 65}, {128, 129}}));
}

}  // namespace
}  // namespace corvel::workflows
