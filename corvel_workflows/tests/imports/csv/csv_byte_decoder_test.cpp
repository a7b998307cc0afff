#include "corvel_workflows/imports/csv/csv_byte_decoder.h"

#include "corvel_base/crypto/sha256.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace corvel::workflows {
namespace {

constexpr qint64 kWizardLimit = 20971520;

CsvSourceDecodeOutcome decodeBytes(const QByteArray& bytes, qint64 maxBytes = kWizardLimit) {
    return CsvByteDecoder().decode(bytes, nullptr, maxBytes, {});
}

QByteArray utf16Le(const QString& text, bool bom) {
    QByteArray bytes = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

TEST(CsvByteDecoderTest, RefusesWhatIsNotCleanTextWithTheRealDigest) {
    const QByteArray text = QByteArray("listing,earnings\r\nLoft\t1,$10.00\r\n");
    QByteArray utf16Odd = utf16Le(QStringLiteral("a,b\n"), true);
    utf16Odd.append('x');
    QByteArray loneLow = utf16Le(QStringLiteral("a,b\n"), true);
    loneLow.append("\x00\xDC", 2);  // U+DC00 with no high surrogate before it
    QByteArray highAtEnd = utf16Le(QStringLiteral("a,b\n"), true);
    highAtEnd.append("\x00\xD8", 2);
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"byte order mark alone", QByteArray("\xEF\xBB\xBF")},
        {"truncated UTF-8", QByteArray("a,b\n\xC3")},
        {"overlong UTF-8", QByteArray("a,\xC0\xAF\n")},
        {"UTF-8 surrogate", QByteArray("a,\xED\xA0\x80\n")},
        {"UTF-16 without BOM", utf16Le(QStringLiteral("a,b\n"), false)},
        {"odd-length UTF-16LE", utf16Odd},
        {"lone low surrogate", loneLow},
        {"high surrogate last", highAtEnd},
        {"form feed", QByteArray("a,b\x0C\n")},
        {"vertical tab", QByteArray("a,\x0B\n")},
        {"NUL after BOM", QByteArray("\xEF\xBB\xBF"
                                     "a,\0b\n",
                                     9)},
        {"NUL without BOM", QByteArray("a,\0b\n", 5)},
        {"UTF-16 control", utf16Le(QStringLiteral("a,\x01\n"), true)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const CsvSourceDecodeOutcome outcome = decodeBytes(c.bytes);
        EXPECT_EQ(outcome.code(), ImportResultCode::unsupportedEncoding);
        EXPECT_FALSE(outcome.source().has_value());
        EXPECT_EQ(outcome.fileHash(), base::Sha256::hexDigest(c.bytes));
        EXPECT_EQ(outcome.byteCount(), c.bytes.size());
    }

    const CsvSourceDecodeOutcome plain = decodeBytes(text);
    ASSERT_TRUE(plain.source().has_value());
    EXPECT_FALSE(plain.code().has_value());
    EXPECT_EQ(plain.source()->encodingLabel(), "utf-8");
    EXPECT_EQ(plain.source()->text(), QUtf8StringView(text));

    const CsvSourceDecodeOutcome withBom = decodeBytes(QByteArray("\xEF\xBB\xBF") + text);
    ASSERT_TRUE(withBom.source().has_value());
    EXPECT_EQ(withBom.source()->encodingLabel(), "utf-8-bom");
    EXPECT_EQ(withBom.source()->text(), QUtf8StringView(text));
    // The hash covers the byte order mark.
    EXPECT_NE(withBom.fileHash(), plain.fileHash());
}

TEST(CsvByteDecoderTest, DecodesUtf16WithEitherByteOrderMark) {
    const QString text = QStringLiteral("listing\r\nCaf\u00E9 \U0001F3E0\n");
    const CsvSourceDecodeOutcome little = decodeBytes(utf16Le(text, true));
    ASSERT_TRUE(little.source().has_value());
    EXPECT_EQ(little.source()->encodingLabel(), "utf-16le-bom");
    EXPECT_EQ(little.source()->text().toString(), text);

    QByteArray big("\xFE\xFF");
    for (const QChar c : text) {
        big.append(static_cast<char>(c.unicode() >> 8));
        big.append(static_cast<char>(c.unicode() & 0xFF));
    }
    const CsvSourceDecodeOutcome bigOutcome = decodeBytes(big);
    ASSERT_TRUE(bigOutcome.source().has_value());
    EXPECT_EQ(bigOutcome.source()->encodingLabel(), "utf-16be-bom");
    EXPECT_EQ(bigOutcome.source()->text().toString(), text);
    EXPECT_EQ(bigOutcome.fileHash(), base::Sha256::hexDigest(big));
}

TEST(CsvByteDecoderTest, EmptyAndOversizedFiles) {
    const CsvSourceDecodeOutcome empty = decodeBytes(QByteArray());
    EXPECT_EQ(empty.code(), ImportResultCode::emptyFile);
    EXPECT_EQ(empty.byteCount(), 0);
    EXPECT_EQ(empty.fileHash(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    const QByteArray tenBytes("a,b\n1,2\n3,");
    const CsvSourceDecodeOutcome atLimit = decodeBytes(tenBytes, 10);
    EXPECT_TRUE(atLimit.source().has_value());
    for (qint64 limit : {9, 0, -1}) {
        const CsvSourceDecodeOutcome over = decodeBytes(tenBytes, limit);
        EXPECT_EQ(over.code(), ImportResultCode::fileTooLarge);
        EXPECT_EQ(over.fileHash(), "not_computed_file_too_large");
        EXPECT_EQ(over.byteCount(), 10);
    }
}

TEST(CsvByteDecoderTest, ReportsProgressPerChunkAndHonoursCancellation) {
    const QByteArray bytes(200000, 'a');
    std::vector<CsvAnalysisProgress> seen;
    const CsvSourceDecodeOutcome outcome = CsvByteDecoder().decode(
        bytes, nullptr, kWizardLimit, [&seen](const CsvAnalysisProgress& p) { seen.push_back(p); });
    ASSERT_TRUE(outcome.source().has_value());
    const std::vector<CsvAnalysisProgress> expected{{65536, 200000},  {131072, 200000},
                                                    {196608, 200000}, {200000, 200000},
                                                    {0, 200000},      {200000, 200000}};
    EXPECT_EQ(seen, expected);

    CsvAnalysisCancellationToken early;
    early.cancel();
    const CsvSourceDecodeOutcome before = CsvByteDecoder().decode(bytes, &early, kWizardLimit, {});
    EXPECT_EQ(before.code(), ImportResultCode::cancelledBeforeCommit);
    EXPECT_EQ(before.fileHash(), "not_computed_cancelled");
    EXPECT_EQ(before.byteCount(), 200000);

    // Cancelled while the last chunk is hashed: the digest is known, the decode still stops.
    CsvAnalysisCancellationToken late;
    const CsvSourceDecodeOutcome after =
        CsvByteDecoder().decode(bytes, &late, kWizardLimit, [&late](const CsvAnalysisProgress& p) {
            if (p.done == p.total) {
                late.cancel();
            }
        });
    EXPECT_EQ(after.code(), ImportResultCode::cancelledBeforeCommit);
    EXPECT_EQ(after.fileHash(), base::Sha256::hexDigest(bytes));
}

TEST(CsvByteDecoderTest, HashingAlongsideTheTextGivesTheSameOutcomes) {
    QByteArray large = QByteArray("listing,earnings\n").leftJustified(300000, 'x');
    large.append("\n");
    const QByteArray inputs[] = {large, QByteArray("a,b\x0C\n"), QByteArray(),
                                 QByteArray("\xEF\xBB\xBF"
                                            "a,b\n")};
    for (const QByteArray& bytes : inputs) {
        for (qint64 limit : {qint64(20971520), qint64(5)}) {
            const CsvSourceDecodeOutcome plain = CsvByteDecoder().decode(bytes, nullptr, limit, {});
            int seen = 0;
            const CsvSourceDecodeOutcome overlapped = CsvByteDecoder().decodeWhileHashing(
                bytes, nullptr, limit, {}, [&](const CsvDecodedSource& source) {
                    ++seen;
                    EXPECT_EQ(source.text(), plain.source()->text());
                });
            EXPECT_EQ(overlapped.code(), plain.code());
            EXPECT_EQ(overlapped.fileHash(), plain.fileHash());
            EXPECT_EQ(overlapped.byteCount(), plain.byteCount());
            EXPECT_EQ(seen, plain.source() ? 1 : 0);
            if (plain.source()) {
                EXPECT_EQ(overlapped.source()->fileHash(), plain.source()->fileHash());
                EXPECT_EQ(overlapped.source()->encoding(), plain.source()->encoding());
            }
        }
    }

    CsvAnalysisCancellationToken token;
    token.cancel();
    const CsvSourceDecodeOutcome cancelled =
        CsvByteDecoder().decodeWhileHashing(large, &token, kWizardLimit, {}, {});
    EXPECT_EQ(cancelled.code(), ImportResultCode::cancelledBeforeCommit);
    EXPECT_EQ(cancelled.fileHash(), "not_computed_cancelled");
}

class CsvByteDecoderFileTest : public ::testing::Test {
protected:
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(CsvByteDecoderFileTest, FileAtTheWizardLimitIsDecodedOneByteMoreIsNotRead) {
    QByteArray bytes = QByteArray("listing,earnings\n").leftJustified(kWizardLimit, 'x');
    const auto atLimit =
        CsvByteDecoder().decodeFile(writeFile("limit.csv", bytes), nullptr, kWizardLimit, {});
    ASSERT_TRUE(atLimit.has_value());
    ASSERT_TRUE(atLimit->source().has_value());
    EXPECT_EQ(atLimit->byteCount(), kWizardLimit);
    EXPECT_EQ(atLimit->fileHash(), base::Sha256::hexDigest(bytes));

    bytes.append('x');
    const auto over =
        CsvByteDecoder().decodeFile(writeFile("over.csv", bytes), nullptr, kWizardLimit, {});
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->code(), ImportResultCode::fileTooLarge);
    EXPECT_EQ(over->fileHash(), "not_computed_file_too_large");
    EXPECT_EQ(over->byteCount(), kWizardLimit + 1);
}

TEST_F(CsvByteDecoderFileTest, SparseGibibyteFileIsRefusedBySizeAlone) {
    const QString path = dir_.filePath("huge.csv");
    ASSERT_EQ(QProcess::execute("truncate", {"-s", "1G", path}), 0);
    const auto outcome = CsvByteDecoder().decodeFile(path, nullptr, kWizardLimit, {});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->code(), ImportResultCode::fileTooLarge);
    EXPECT_EQ(outcome->fileHash(), "not_computed_file_too_large");
    // The length is the file system's: had the file been read, at most limit + 1 bytes would
    // have been seen.
    EXPECT_EQ(outcome->byteCount(), qint64(1) << 30);
}

TEST_F(CsvByteDecoderFileTest, PipeIsReadNoFurtherThanOneBytePastTheLimit) {
    const QString path = dir_.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::thread writer([path] {
        QFile pipe(path);
        if (pipe.open(QIODevice::WriteOnly)) {
            pipe.write(QByteArray(1000, 'a'));
        }
    });
    const auto outcome = CsvByteDecoder().decodeFile(path, nullptr, 100, {});
    writer.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->code(), ImportResultCode::fileTooLarge);
    EXPECT_EQ(outcome->byteCount(), 101);
}

TEST_F(CsvByteDecoderFileTest, MissingFileIsAReadFailure) {
    const auto outcome =
        CsvByteDecoder().decodeFile(dir_.filePath("absent.csv"), nullptr, kWizardLimit, {});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().path, dir_.filePath("absent.csv"));
    EXPECT_FALSE(outcome.error().message.isEmpty());
}

}  // namespace
}  // namespace corvel::workflows
