#include "corvel_workflows/imports/csv/deterministic_import_csv_analyzer.h"

#include "corvel_workflows/imports/csv/airbnb_earnings_normalizer.h"
#include "corvel_workflows/imports/csv/csv_generic_row_normalizer.h"
#include "corvel_workflows/imports/csv/csv_profile_parser.h"
#include "corvel_workflows/imports/csv/import_row_hasher.h"

#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace corvel::workflows {
namespace {

constexpr qsizetype kAnalysisBlockRows = 64;
// Below this many blocks the rows are normalised on the calling thread alone.
constexpr qsizetype kAnalysisParallelBlocks = 8;

constexpr std::uintptr_t kAnalysisHugePage = std::uintptr_t{2} << 20;
// Files at least this long are hashed on a worker while the text is read and its rows
// normalised; shorter ones take the steps one after the other.
constexpr qint64 kAnalysisBesideHashBytes = qint64{1} << 20;

// Storage for the rows of one analysis, whose rows the workers construct in their places: fresh
// memory costs a fault on its first write to each page, and side by side those faults take a
// fraction of the time. Handed to the analysis's list once every row is constructed; until then
// it destroys the rows of the blocks it was told are done.
class AnalysisRowStorage {
public:
    using Data = QTypedArrayData<ImportNormalizedRow>;

    explicit AnalysisRowStorage(qsizetype count) : m_count(count) {
        std::tie(m_header, m_rows) = Data::allocate(count);
        // Large pages where the system grants them: one fault then covers 512 small pages.
        // Only a hint; nothing depends on it being taken.
        const auto first = reinterpret_cast<std::uintptr_t>(m_rows);
        const std::size_t bytes = sizeof(ImportNormalizedRow) * static_cast<std::size_t>(count);
        const std::uintptr_t alignedFirst =
            (first + kAnalysisHugePage - 1) & ~(kAnalysisHugePage - 1);
        const std::uintptr_t alignedLast = (first + bytes) & ~(kAnalysisHugePage - 1);
        if (m_rows != nullptr && alignedLast > alignedFirst) {
            madvise(reinterpret_cast<void*>(alignedFirst), alignedLast - alignedFirst,
                    MADV_HUGEPAGE);
        }
    }
    AnalysisRowStorage(const AnalysisRowStorage&) = delete;
    AnalysisRowStorage& operator=(const AnalysisRowStorage&) = delete;
    ~AnalysisRowStorage() {
        for (const auto& [first, last] : m_constructed) {
            std::destroy(m_rows + first, m_rows + last);
        }
        if (m_header != nullptr) {
            // No rows left to destroy: the pointer only gives the block back.
            QArrayDataPointer<ImportNormalizedRow> release(m_header, m_rows, 0);
        }
    }

    ImportNormalizedRow* rows() const { return m_rows; }
    // Rows first..last-1 were constructed.
    void constructed(qsizetype first, qsizetype last) { m_constructed.emplace_back(first, last); }

    // The list of every row, once all are constructed.
    QList<ImportNormalizedRow> release() {
        QList<ImportNormalizedRow> rows(QArrayDataPointer<ImportNormalizedRow>(
            std::exchange(m_header, nullptr), m_rows, m_count));
        m_constructed.clear();
        return rows;
    }

private:
    Data* m_header = nullptr;
    ImportNormalizedRow* m_rows = nullptr;
    qsizetype m_count = 0;
    std::vector<std::pair<qsizetype, qsizetype>> m_constructed;
};

const QString& analysisUndetected() {
    static const QString text = QStringLiteral("undetected");
    return text;
}

void analysisProgress(const ImportCsvAnalysisRequest& request, qint64 done, qint64 total) {
    if (request.onProgress) {
        request.onProgress(CsvAnalysisProgress{done, total});
    }
}

struct RefusedAnalysisFacts {
    ImportResultCode code;
    QString fileHash;
    qint64 byteCount = 0;
    qint64 rowCount = 0;
    QString encoding;
    QString delimiter;
    QStringList normalizedHeaderKeys;
    QStringList unknownHeaderKeys;
    QStringList missingHeaderKeys;
};

// The analysis of a refused file; `end` is the progress to report last.
ImportCsvAnalysis refusedAnalysis(const ImportCsvAnalysisRequest& request,
                                  RefusedAnalysisFacts facts, CsvAnalysisProgress& end) {
    ImportCsvAnalysis analysis;
    analysis.resultCodes = {facts.code};
    analysis.metadata = ImportSourceMetadata{
        .fileHash = facts.fileHash,
        .byteCount = facts.byteCount,
        .rowCount = facts.rowCount,
        .encoding = facts.encoding,
        .delimiter = facts.delimiter,
        .headerSignature =
            importHeaderSignature(facts.normalizedHeaderKeys, facts.unknownHeaderKeys),
    };
    analysis.diagnostics = ImportDiagnosticBundle{
        .appVersion = request.appVersion,
        .fileHash = std::move(facts.fileHash),
        .byteCount = facts.byteCount,
        .rowCount = facts.rowCount,
        .encoding = std::move(facts.encoding),
        .delimiter = std::move(facts.delimiter),
        .normalizedHeaderKeys = std::move(facts.normalizedHeaderKeys),
        .unknownHeaderKeys = std::move(facts.unknownHeaderKeys),
        .missingHeaderKeys = std::move(facts.missingHeaderKeys),
        .rowClassCounts = {},
        .resultCodes = analysis.resultCodes,
    };
    end = CsvAnalysisProgress{0, facts.rowCount};
    return analysis;
}

constexpr std::size_t kAnalysisRowClasses =
    static_cast<std::size_t>(ImportRowClass::unsupported) + 1;

// What the analysis counts of a block's rows, gathered by the worker that normalised them while
// the rows are still in its cache: the calling thread then merges one summary per block rather
// than reading every row again.
struct RowBlockSummary {
    std::uint32_t codeBits = 0;
    bool everyRowPayout = true;
    // The classes in order of their first row in the block, and the rows of each.
    std::array<ImportRowClass, kAnalysisRowClasses> classOrder{};
    int classCount = 0;
    std::array<qint64, kAnalysisRowClasses> rowsOfClass{};

    void add(const ImportNormalizedRow& row) {
        for (ImportResultCode code : row.resultCodes) {
            codeBits |= std::uint32_t{1} << static_cast<int>(code);
        }
        everyRowPayout = everyRowPayout && row.rowClass == ImportRowClass::payout;
        qint64& rows = rowsOfClass[static_cast<std::size_t>(row.rowClass)];
        if (rows++ == 0) {
            classOrder[static_cast<std::size_t>(classCount++)] = row.rowClass;
        }
    }
};

// Normalises the rows of one document, block by block, into their places in the analysis.
// The blocks are shared out in one stretch per thread, each taken in order from its start; a
// thread whose stretch is done takes blocks from the others' stretches. A thread so writes the
// rows of its own stretch of memory (the pages it faults in, and the large pages above all, stay
// in its own cache) rather than every eighth block everywhere. The calling thread owns the first
// stretch; it takes the blocks in order, checks the token and reports progress before each, and
// claims blocks itself while it waits, so the rows are done even when the pool has no free
// thread.
class RowBlockNormalization {
public:
    RowBlockNormalization(const CsvParsedDocument& document,
                          const QHash<qint64, QString>& payoutReferences, ImportNormalizedRow* rows)
        : m_document(document),
          m_payoutReferences(payoutReferences),
          m_rows(rows),
          m_rowCount(document.rowCount()),
          m_blockCount((m_rowCount + kAnalysisBlockRows - 1) / kAnalysisBlockRows),
          m_blocks(static_cast<std::size_t>(m_blockCount)) {
        if (document.profile().descriptor().id() == QLatin1String("airbnb_earnings_us_en")) {
            m_earnings.emplace(document);
        } else {
            m_generic.emplace(document);
        }
    }

    // Hands each finished block's field issues to `onBlock` in file order. False when cancelled;
    // `stoppedAt` is then the number of rows taken before the cancel was seen. The rows of every
    // finished block are told to `storage` as constructed.
    template <typename OnBlock>
    bool run(const ImportCsvAnalysisRequest& request, AnalysisRowStorage& storage,
             qint64& stoppedAt, OnBlock&& onBlock) {
        std::vector<QFuture<void>> helpers;
        int helperCount = 0;
        if (m_blockCount >= kAnalysisParallelBlocks) {
            helperCount = std::min<int>(QThreadPool::globalInstance()->maxThreadCount(),
                                        static_cast<int>(m_blockCount)) -
                          1;
        }
        m_shareCount = helperCount + 1;
        m_shares = std::make_unique<Share[]>(static_cast<std::size_t>(m_shareCount));
        for (int share = 0; share < m_shareCount; ++share) {
            m_shares[static_cast<std::size_t>(share)].next.store(
                m_blockCount * share / m_shareCount, std::memory_order_relaxed);
            m_shares[static_cast<std::size_t>(share)].end =
                m_blockCount * (share + 1) / m_shareCount;
        }
        for (int index = 1; index <= helperCount; ++index) {
            helpers.push_back(QtConcurrent::run([this, index] { workUntilDone(index); }));
        }

        bool completed = true;
        ImportRowHasher hasher;
        for (qsizetype block = 0; block < m_blockCount; ++block) {
            const qint64 done = block * kAnalysisBlockRows;
            if (csvAnalysisCancelled(request.cancellationToken)) {
                stoppedAt = done;
                completed = false;
                break;
            }
            analysisProgress(request, done, m_rowCount);
            Block& current = m_blocks[static_cast<std::size_t>(block)];
            while (current.done.load(std::memory_order_acquire) == 0) {
                if (!claimAndNormalize(hasher, 0)) {
                    current.done.wait(0, std::memory_order_acquire);
                }
            }
            onBlock(current.issues, current.summary);
        }
        m_stop.store(true, std::memory_order_relaxed);
        for (QFuture<void>& helper : helpers) {
            helper.waitForFinished();
        }
        for (qsizetype block = 0; block < m_blockCount; ++block) {
            if (m_blocks[static_cast<std::size_t>(block)].done.load(std::memory_order_acquire) !=
                0) {
                const qsizetype first = block * kAnalysisBlockRows;
                storage.constructed(first, std::min(first + kAnalysisBlockRows, m_rowCount));
            }
        }
        return completed;
    }

private:
    // Each block on its own cache lines: the workers that finish neighbouring blocks would
    // otherwise pass the lines back and forth.
    struct alignas(64) Block {
        std::atomic<int> done{0};
        QList<ImportFieldIssue> issues;
        RowBlockSummary summary;
    };

    // The unclaimed blocks of one thread's stretch: next..end-1.
    struct alignas(64) Share {
        std::atomic<qsizetype> next{0};
        qsizetype end = 0;
    };

    void workUntilDone(int share) {
        ImportRowHasher hasher;
        while (claimAndNormalize(hasher, share)) {
        }
    }

    // Normalises the next unclaimed block of the thread's own stretch, or else of the first
    // stretch after it that has one; false when none is left or the run stopped.
    bool claimAndNormalize(ImportRowHasher& hasher, int ownShare) {
        if (m_stop.load(std::memory_order_relaxed)) {
            return false;
        }
        qsizetype block = -1;
        for (int step = 0; step < m_shareCount && block < 0; ++step) {
            Share& share = m_shares[static_cast<std::size_t>((ownShare + step) % m_shareCount)];
            if (share.next.load(std::memory_order_relaxed) >= share.end) {
                continue;
            }
            const qsizetype claimed = share.next.fetch_add(1, std::memory_order_relaxed);
            if (claimed < share.end) {
                block = claimed;
            }
        }
        if (block < 0) {
            return false;
        }
        Block& target = m_blocks[static_cast<std::size_t>(block)];
        const qsizetype first = block * kAnalysisBlockRows;
        const qsizetype last = std::min(first + kAnalysisBlockRows, m_rowCount);
        for (qsizetype index = first; index < last; ++index) {
            const CsvParsedRow row = m_document.row(index);
            // Default-initialised: every member has its own initialiser, so the fresh memory is
            // written once rather than cleared first.
            ImportNormalizedRow* const normalized = new (m_rows + index) ImportNormalizedRow;
            if (m_earnings) {
                const auto reference = m_payoutReferences.constFind(row.rowIndex());
                m_earnings->normalizeInto(row,
                                          reference == m_payoutReferences.cend()
                                              ? std::nullopt
                                              : std::optional<QString>(*reference),
                                          hasher, *normalized);
            } else {
                m_generic->normalizeInto(row, hasher, *normalized, target.issues);
            }
            target.summary.add(*normalized);
        }
        target.done.store(1, std::memory_order_release);
        target.done.notify_all();
        return true;
    }

    const CsvParsedDocument& m_document;
    const QHash<qint64, QString>& m_payoutReferences;
    ImportNormalizedRow* m_rows;
    std::optional<AirbnbEarningsNormalizer> m_earnings;
    std::optional<CsvGenericRowNormalizer> m_generic;
    const qsizetype m_rowCount;
    const qsizetype m_blockCount;
    std::vector<Block> m_blocks;
    int m_shareCount = 0;
    std::unique_ptr<Share[]> m_shares;
    std::atomic<bool> m_stop{false};
};

}  // namespace

ImportCsvAnalysis DeterministicImportCsvAnalyzer::analyze(
    const ImportCsvAnalysisRequest& request) const {
    if (request.document.size() < kAnalysisBesideHashBytes) {
        return analyzeDecoded(CsvByteDecoder().decode(request.document, request.cancellationToken,
                                                      request.maxBytes, request.onProgress),
                              request);
    }
    std::optional<std::pair<ImportCsvAnalysis, CsvAnalysisProgress>> analysed;
    const CsvSourceDecodeOutcome decoded = CsvByteDecoder().decodeWhileHashing(
        request.document, request.cancellationToken, request.maxBytes, request.onProgress,
        [&](const CsvDecodedSource& source) {
            analysed.emplace();
            analysed->first = analyzeSource(source, request, analysed->second);
        });
    return besideHash(decoded, std::move(analysed), request);
}

std::expected<ImportCsvAnalysis, CsvFileReadFailure> DeterministicImportCsvAnalyzer::analyzeFile(
    const QString& path, const ImportCsvAnalysisRequest& request) const {
    // Only the choice of the way depends on the size seen here; the decoder checks it again.
    if (QFileInfo(path).size() < kAnalysisBesideHashBytes) {
        const auto decoded = CsvByteDecoder().decodeFile(path, request.cancellationToken,
                                                         request.maxBytes, request.onProgress);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        return analyzeDecoded(*decoded, request);
    }
    std::optional<std::pair<ImportCsvAnalysis, CsvAnalysisProgress>> analysed;
    const auto decoded = CsvByteDecoder().decodeFileWhileHashing(
        path, request.cancellationToken, request.maxBytes, request.onProgress,
        [&](const CsvDecodedSource& source) {
            analysed.emplace();
            analysed->first = analyzeSource(source, request, analysed->second);
        });
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return besideHash(*decoded, std::move(analysed), request);
}

ImportCsvAnalysis DeterministicImportCsvAnalyzer::besideHash(
    const CsvSourceDecodeOutcome& decoded,
    std::optional<std::pair<ImportCsvAnalysis, CsvAnalysisProgress>> analysed,
    const ImportCsvAnalysisRequest& request) const {
    // Refused while hashing (a cancel, a text that does not decode): what was read is dropped.
    if (!decoded.source() || !analysed) {
        return analyzeDecoded(decoded, request);
    }
    ImportCsvAnalysis& analysis = analysed->first;
    analysis.metadata.fileHash = decoded.fileHash();
    analysis.diagnostics.fileHash = decoded.fileHash();
    analysisProgress(request, analysed->second.done, analysed->second.total);
    return std::move(analysis);
}

ImportCsvAnalysis DeterministicImportCsvAnalyzer::analyzeDecoded(
    const CsvSourceDecodeOutcome& decoded, const ImportCsvAnalysisRequest& request) const {
    CsvAnalysisProgress end;
    ImportCsvAnalysis analysis = decoded.source()
                                     ? analyzeSource(*decoded.source(), request, end)
                                     : refusedAnalysis(request,
                                                       {.code = *decoded.code(),
                                                        .fileHash = decoded.fileHash(),
                                                        .byteCount = decoded.byteCount(),
                                                        .rowCount = 0,
                                                        .encoding = analysisUndetected(),
                                                        .delimiter = analysisUndetected(),
                                                        .normalizedHeaderKeys = {},
                                                        .unknownHeaderKeys = {},
                                                        .missingHeaderKeys = {}},
                                                       end);
    analysisProgress(request, end.done, end.total);
    return analysis;
}

ImportCsvAnalysis DeterministicImportCsvAnalyzer::analyzeSource(
    const CsvDecodedSource& source, const ImportCsvAnalysisRequest& request,
    CsvAnalysisProgress& end) const {
    CsvProfileParseOutcome parsed = CsvProfileParser().parse(
        request.cancellationToken, request.onProgress, request.profiles, source);
    if (!parsed.document) {
        return refusedAnalysis(request,
                               {.code = *parsed.code,
                                .fileHash = source.fileHash(),
                                .byteCount = source.byteCount(),
                                .rowCount = parsed.rowCount,
                                .encoding = source.encodingLabel(),
                                .delimiter = parsed.delimiter,
                                .normalizedHeaderKeys = parsed.normalizedHeaderKeys,
                                .unknownHeaderKeys = parsed.unknownHeaderKeys,
                                .missingHeaderKeys = parsed.missingHeaderKeys},
                               end);
    }
    const CsvParsedDocument& document = *parsed.document;

    QHash<qint64, QString> payoutReferences;
    if (document.profile().descriptor().id() == QLatin1String("airbnb_earnings_us_en")) {
        payoutReferences = verifiedAirbnbPayoutReferences(document);
    }

    ImportCsvAnalysis analysis;
    AnalysisRowStorage storage(document.rowCount());
    std::uint32_t codeBits = 0;
    const auto addCode = [&codeBits](ImportResultCode code) {
        codeBits |= std::uint32_t{1} << static_cast<int>(code);
    };
    for (ImportResultCode code : document.resultCodes()) {
        addCode(code);
    }
    QList<std::pair<ImportRowClass, qint64>> rowClassCounts;
    bool everyRowPayout = document.rowCount() > 0;
    ImportNormalizedRow* const rows = storage.rows();
    // The blocks' summaries, taken in file order, give each class in order of first occurrence.
    const auto takeBlock = [&](const QList<ImportFieldIssue>& issues,
                               const RowBlockSummary& summary) {
        analysis.issues.append(issues);
        codeBits |= summary.codeBits;
        everyRowPayout = everyRowPayout && summary.everyRowPayout;
        for (int position = 0; position < summary.classCount; ++position) {
            const ImportRowClass rowClass = summary.classOrder[position];
            const qint64 count = summary.rowsOfClass[static_cast<std::size_t>(rowClass)];
            auto counted =
                std::find_if(rowClassCounts.begin(), rowClassCounts.end(),
                             [rowClass](const auto& entry) { return entry.first == rowClass; });
            if (counted == rowClassCounts.end()) {
                rowClassCounts.append({rowClass, count});
            } else {
                counted->second += count;
            }
        }
    };
    qint64 stoppedAt = 0;
    if (!RowBlockNormalization(document, payoutReferences, rows)
             .run(request, storage, stoppedAt, takeBlock)) {
        return refusedAnalysis(request,
                               {.code = ImportResultCode::cancelledBeforeCommit,
                                .fileHash = source.fileHash(),
                                .byteCount = source.byteCount(),
                                .rowCount = stoppedAt,
                                .encoding = source.encodingLabel(),
                                .delimiter = document.delimiter(),
                                .normalizedHeaderKeys = document.normalizedHeaderKeys(),
                                .unknownHeaderKeys = document.unknownHeaderKeys(),
                                .missingHeaderKeys = {}},
                               end);
    }

    // A file of payouts alone says nothing about any booking.
    if (everyRowPayout) {
        addCode(ImportResultCode::unknownRequiredSemantic);
    }
    for (ImportResultCode code : allImportResultCodes()) {
        if ((codeBits & (std::uint32_t{1} << static_cast<int>(code))) != 0) {
            analysis.resultCodes.append(code);
        }
    }

    analysis.rows = storage.release();
    const qint64 rowCount = analysis.rows.size();
    analysis.profile = document.profile().descriptor();
    analysis.metadata = ImportSourceMetadata{
        .fileHash = source.fileHash(),
        .byteCount = source.byteCount(),
        .rowCount = rowCount,
        .encoding = source.encodingLabel(),
        .delimiter = document.delimiter(),
        .headerSignature =
            importHeaderSignature(document.normalizedHeaderKeys(), document.unknownHeaderKeys()),
    };
    analysis.diagnostics = ImportDiagnosticBundle{
        .appVersion = request.appVersion,
        .fileHash = source.fileHash(),
        .byteCount = source.byteCount(),
        .rowCount = rowCount,
        .encoding = source.encodingLabel(),
        .delimiter = document.delimiter(),
        .normalizedHeaderKeys = document.normalizedHeaderKeys(),
        .unknownHeaderKeys = document.unknownHeaderKeys(),
        .missingHeaderKeys = {},
        .rowClassCounts = std::move(rowClassCounts),
        .resultCodes = analysis.resultCodes,
    };
    end = CsvAnalysisProgress{rowCount, rowCount};
    return analysis;
}

}  // namespace corvel::workflows
