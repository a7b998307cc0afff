#include "corvel_workflows/imports/csv/csv_profile_parser.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/csv_header_token.h"

#include <QFuture>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace corvel::workflows {
namespace {

using csv_parsed_detail::Cell;
using csv_parsed_detail::kRewritten;
using csv_parsed_detail::Segment;
using csv_parsed_detail::Table;

// Texts shorter than this are read on the calling thread alone; longer ones in stretches of
// about kParserStretchBytes, side by side.
constexpr qsizetype kParserParallelBytes = qsizetype{1} << 20;
constexpr qsizetype kParserStretchBytes = qsizetype{256} << 10;

const QString& parserUndetected() {
    static const QString text = QStringLiteral("undetected");
    return text;
}

// Names of columns whose values identify or reach a person: never listed among the recognised
// header keys, whatever a profile says.
bool parserSensitiveKey(QStringView key) {
    static const std::array<QLatin1StringView, 8> words{
        QLatin1StringView("guest"),        QLatin1StringView("email"),
        QLatin1StringView("phone"),        QLatin1StringView("message"),
        QLatin1StringView("address"),      QLatin1StringView("account"),
        QLatin1StringView("confirmation"), QLatin1StringView("reference_raw")};
    return std::any_of(words.cbegin(), words.cend(),
                       [key](QLatin1StringView word) { return key.contains(word); });
}

bool parserValidProfile(const CsvImportProfile& profile) {
    static const QStringList allowedDelimiters{QStringLiteral(","), QStringLiteral(";"),
                                               QStringLiteral("\t"), QStringLiteral("|")};
    if (profile.delimiters().isEmpty()) {
        return false;
    }
    for (const QString& delimiter : profile.delimiters()) {
        if (!allowedDelimiters.contains(delimiter)) {
            return false;
        }
    }
    const ImportParserProfileDescriptor& descriptor = profile.descriptor();
    for (const QStringList* keys :
         {&descriptor.requiredHeaderKeys(), &descriptor.optionalHeaderKeys()}) {
        QSet<QString> seen;
        for (const QString& key : *keys) {
            if (!isStableImportKey(key) || seen.contains(key)) {
                return false;
            }
            seen.insert(key);
        }
    }
    for (const QString& key : profile.attributeHeaderKeys()) {
        if (!profile.knowsKey(key) || profile.ignoredHeaderKeys().contains(key) ||
            parserSensitiveKey(key)) {
            return false;
        }
    }
    for (const QString& key : profile.retainedHeaderKeys()) {
        if (!profile.knowsKey(key)) {
            return false;
        }
    }
    if (!profile.knowsKey(profile.rowClassHeaderKey()) ||
        !profile.knowsKey(profile.listingHeaderKey()) || profile.rowClasses().isEmpty()) {
        return false;
    }
    const QMap<QString, QString>& aliases = profile.headerAliases();
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) {
        if (normalizeHeaderToken(it.key()) != it.key() || !profile.knowsKey(it.value())) {
            return false;
        }
    }
    return true;
}

struct ParserAttempt {
    qsizetype profileIndex = 0;
    QString delimiter;
    std::vector<std::optional<QString>> columnKeys;
    QStringList normalizedHeaderKeys;
    QStringList unknownHeaderKeys;
    QStringList missingHeaderKeys;
    qint64 rowCount = 0;
    bool duplicateHeaders = false;

    bool clean() const { return missingHeaderKeys.isEmpty() && !duplicateHeaders; }
};

ParserAttempt parserAssessProfile(const CsvImportProfile& profile, qsizetype profileIndex,
                                  const QString& delimiter, const QStringList& header) {
    ParserAttempt attempt;
    attempt.profileIndex = profileIndex;
    attempt.delimiter = delimiter;
    QSet<QString> seen;
    for (const QString& cell : header) {
        const std::optional<QString> token = normalizeHeaderToken(cell);
        std::optional<QString> key;
        if (token) {
            const auto alias = profile.headerAliases().constFind(*token);
            if (alias != profile.headerAliases().cend()) {
                key = *alias;
            } else if (profile.knowsKey(*token)) {
                key = *token;
            }
        }
        if (!key) {
            const QString hash = base::Sha256::hexDigest((token ? *token : cell).toUtf8());
            attempt.unknownHeaderKeys.append(QStringLiteral("unknown_header_") + hash.left(12));
        } else {
            if (seen.contains(*key)) {
                attempt.duplicateHeaders = true;
            }
            seen.insert(*key);
            if (!profile.ignoredHeaderKeys().contains(*key) && !parserSensitiveKey(*key)) {
                attempt.normalizedHeaderKeys.append(*key);
            }
        }
        attempt.columnKeys.push_back(std::move(key));
    }
    for (const QString& required : profile.descriptor().requiredHeaderKeys()) {
        if (!seen.contains(required)) {
            attempt.missingHeaderKeys.append(required);
        }
    }
    attempt.normalizedHeaderKeys.sort();
    attempt.unknownHeaderKeys.sort();
    attempt.missingHeaderKeys.sort();
    return attempt;
}

// Fewer missing keys, then more recognised keys, then delimiter, then profile id.
bool parserAttemptBefore(const ParserAttempt& a, const ParserAttempt& b,
                         const QList<CsvImportProfile>& profiles) {
    if (a.missingHeaderKeys.size() != b.missingHeaderKeys.size()) {
        return a.missingHeaderKeys.size() < b.missingHeaderKeys.size();
    }
    if (a.normalizedHeaderKeys.size() != b.normalizedHeaderKeys.size()) {
        return a.normalizedHeaderKeys.size() > b.normalizedHeaderKeys.size();
    }
    if (a.delimiter != b.delimiter) {
        return a.delimiter < b.delimiter;
    }
    return profiles[a.profileIndex].descriptor().id() < profiles[b.profileIndex].descriptor().id();
}

// The number of line ends (LF, CRLF or a bare CR): with one more, a bound on the records. The
// bound sizes the kept cells exactly for exports without line breaks in cells, which matters
// because fresh memory costs more than reading the text.
std::size_t parserCountLineEnds(const char* d, qsizetype n) {
    std::size_t count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Per-byte counters (a match is -1, so subtracting it adds one) summed every 255 blocks,
    // before a counter can overflow. A CR counts unless an LF follows it.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 17 <= n) {
        __m128i counters = zero;
        for (int block = 0; block < 255 && i + 17 <= n; ++block, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
            const __m128i ends =
                _mm_or_si128(_mm_cmpeq_epi8(v, lf),
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr)));
            counters = _mm_sub_epi8(counters, ends);
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) {
        count += (d[i] == '\n' || (d[i] == '\r' && (i + 1 == n || d[i + 1] != '\n'))) ? 1 : 0;
    }
    return count;
}

// Runs work(0) .. work(count - 1) on the pool and the calling thread together.
template <typename Work>
void parserSideBySide(qsizetype count, const Work& work) {
    std::atomic<qsizetype> next{0};
    const auto drain = [&next, &work, count] {
        for (qsizetype index = next.fetch_add(1, std::memory_order_relaxed); index < count;
             index = next.fetch_add(1, std::memory_order_relaxed)) {
            work(index);
        }
    };
    std::vector<QFuture<void>> helpers;
    const qsizetype helperCount =
        std::min<qsizetype>(QThreadPool::globalInstance()->maxThreadCount(), count) - 1;
    for (qsizetype index = 0; index < helperCount; ++index) {
        helpers.push_back(QtConcurrent::run(drain));
    }
    drain();
    for (QFuture<void>& helper : helpers) {
        helper.waitForFinished();
    }
}

// Whether the bytes hold an odd number of quotes.
bool parserOddQuotes(const char* d, qsizetype n) {
    bool odd = false;
    qsizetype i = 0;
#if defined(__SSE2__)
    // The quote masks of all blocks folded together: their bits add up to the same parity.
    const __m128i quote = _mm_set1_epi8('"');
    unsigned folded = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        folded ^= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
    }
    odd = (__builtin_popcount(folded) & 1) != 0;
#endif
    for (; i < n; ++i) {
        odd = odd != (d[i] == '"');
    }
    return odd;
}

// One strict pass over the text with one delimiter: the syntax check and the record reader at
// once. A text the syntax check refuses fails whatever the reader would make of it, and on a text
// it accepts the reader cannot fail except on ragged records, so one pass decides both.
class ParserScanner {
public:
    enum class Status { ok, failed, cancelled };

    ParserScanner(const char* data, qsizetype size, char delimiter,
                  const CsvAnalysisCancellationToken* token,
                  const CsvAnalysisProgressCallback& onProgress)
        : d_(data), n_(size), delimiter_(delimiter), token_(token), onProgress_(onProgress) {
        special_.fill(false);
        special_[static_cast<unsigned char>(delimiter)] = true;
        special_[static_cast<unsigned char>('"')] = true;
        special_[static_cast<unsigned char>('\r')] = true;
        special_[static_cast<unsigned char>('\n')] = true;
        // The reader skips a leading byte order mark; for the syntax check it is an ordinary
        // character, so a quote right after it is a stray quote in an unquoted cell.
        if (n_ >= 3 && std::memcmp(d_, "\xEF\xBB\xBF", 3) == 0) {
            if (n_ > 3 && d_[3] == '"') {
                syntaxFailed_ = true;
            }
            pos_ = 3;
        }
    }

    // The header: the first record whose cells are not all empty.
    Status readHeader(QStringList& cells) {
        if (syntaxFailed_ || n_ > static_cast<qsizetype>(std::numeric_limits<qint32>::max())) {
            return Status::failed;
        }
        HeaderSink sink{this, &cells};
        while (pos_ < n_) {
            cells.clear();
            bool empty = false;
            qsizetype count = 0;
            if (!readRecord(sink, empty, count)) {
                return Status::failed;
            }
            if (!empty) {
                headerCells_ = count;
                return endRecord();
            }
        }
        return Status::failed;  // no record at all
    }

    // The remaining records; with a table, the cells of the columns mapped to a slot are kept.
    Status readRest(const std::vector<int>* columnSlots, Table* table) {
        if (columnSlots == nullptr) {
            return scanRest<false>(nullptr, 0, nullptr, n_);
        }
        const std::size_t width = static_cast<std::size_t>(table->columnKeys.size());
        const std::vector<qsizetype> starts = stretchStarts();
        if (starts.size() <= 1) {
            Segment& segment = table->segments.emplace_back();
            table->cells.reset(new Cell[(parserCountLineEnds(d_ + pos_, n_ - pos_) + 1) * width]);
            segment.cells = table->cells.get();
            const Status status = scanRest<true>(columnSlots->data(), width, &segment, n_);
            table->rowCount = segment.rowCount;
            return status;
        }
        return readStretches(columnSlots->data(), width, starts, table);
    }

    qint64 records() const { return records_; }

private:
    // Where the stretches that are read side by side start: pos_, then the first record start at
    // or after each step of about kParserStretchBytes. A record start follows a line feed with an
    // even number of quotes between pos_ and it: in a text the syntax check accepts, such a line
    // feed lies outside every quoted cell. In a text it refuses, the stretches up to the one with
    // the first fault still start where records start, and that one meets the fault as a read of
    // the whole text would. One start alone means the text is read in one go.
    std::vector<qsizetype> stretchStarts() const {
        std::vector<qsizetype> starts{pos_};
        const qsizetype size = n_ - pos_;
        if (size < kParserParallelBytes || QThreadPool::globalInstance()->maxThreadCount() < 2) {
            return starts;
        }
        const qsizetype pieces = size / kParserStretchBytes;
        const auto pieceStart = [this, size, pieces](qsizetype piece) {
            return pos_ + size / pieces * piece;
        };
        std::vector<unsigned char> oddQuotes(static_cast<std::size_t>(pieces));
        parserSideBySide(pieces, [&](qsizetype piece) {
            const qsizetype end = piece + 1 < pieces ? pieceStart(piece + 1) : n_;
            oddQuotes[static_cast<std::size_t>(piece)] =
                parserOddQuotes(d_ + pieceStart(piece), end - pieceStart(piece)) ? 1 : 0;
        });
        bool oddBefore = false;  // quotes between pos_ and the current piece
        qsizetype at = pos_;     // scanned up to here
        bool oddAt = false;      // quotes between pos_ and `at`
        for (qsizetype piece = 1; piece < pieces; ++piece) {
            oddBefore = oddBefore != (oddQuotes[static_cast<std::size_t>(piece) - 1] != 0);
            const qsizetype nominal = pieceStart(piece);
            if (nominal < at) {
                continue;
            }
            at = nominal;
            oddAt = oddBefore;
            while (at < n_ && (d_[at] != '\n' || oddAt)) {
                oddAt = oddAt != (d_[at] == '"');
                ++at;
            }
            if (at >= n_ - 1) {
                break;
            }
            ++at;
            starts.push_back(at);
        }
        return starts;
    }

    // Reads the stretches from `starts` side by side into one segment each. The calling thread
    // takes them in file order and reports their records as one read would have: the token is
    // read and progress reported at every 64th record, a stretch's fault is met after the records
    // before it.
    Status readStretches(const int* columnSlots, std::size_t width,
                         const std::vector<qsizetype>& starts, Table* table) {
        struct Stretch {
            std::atomic<int> done{0};
            Status status = Status::ok;
            qint64 records = 0;
        };
        const std::size_t count = starts.size();
        const auto stretchEnd = [&](std::size_t index) {
            return index + 1 < count ? starts[index + 1] : n_;
        };
        // One block for the cells of all stretches, each stretch's share sized by its line ends.
        std::vector<std::size_t> firstCell(count + 1, 0);
        parserSideBySide(static_cast<qsizetype>(count), [&](qsizetype index) {
            const auto at = static_cast<std::size_t>(index);
            firstCell[at + 1] =
                (parserCountLineEnds(d_ + starts[at], stretchEnd(at) - starts[at]) + 1) * width;
        });
        for (std::size_t index = 0; index < count; ++index) {
            firstCell[index + 1] += firstCell[index];
        }
        table->cells.reset(new Cell[firstCell[count]]);
        table->segments.resize(count);
        for (std::size_t index = 0; index < count; ++index) {
            table->segments[index].cells = table->cells.get() + firstCell[index];
        }
        std::vector<Stretch> stretches(count);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        const auto readOne = [&]() -> bool {
            if (stop.load(std::memory_order_relaxed)) {
                return false;
            }
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) {
                return false;
            }
            ParserScanner reader(*this);
            reader.pos_ = starts[index];
            reader.records_ = 0;
            reader.reportProgress_ = false;
            Stretch& stretch = stretches[index];
            stretch.status = reader.scanRest<true>(columnSlots, width, &table->segments[index],
                                                   stretchEnd(index));
            stretch.records = reader.records_;
            stretch.done.store(1, std::memory_order_release);
            stretch.done.notify_all();
            return true;
        };
        std::vector<QFuture<void>> helpers;
        const qsizetype helperCount =
            std::min<qsizetype>(QThreadPool::globalInstance()->maxThreadCount(),
                                static_cast<qsizetype>(count)) -
            1;
        for (qsizetype index = 0; index < helperCount; ++index) {
            helpers.push_back(QtConcurrent::run([&readOne] {
                while (readOne()) {
                }
            }));
        }
        Status status = Status::ok;
        qsizetype rows = 0;
        for (std::size_t index = 0; index < count && status == Status::ok; ++index) {
            Stretch& stretch = stretches[index];
            while (stretch.done.load(std::memory_order_acquire) == 0) {
                if (!readOne()) {
                    stretch.done.wait(0, std::memory_order_acquire);
                }
            }
            const qint64 before = records_;
            records_ += stretch.records;
            for (qint64 record = (before / 64 + 1) * 64; record <= records_; record += 64) {
                if (csvAnalysisCancelled(token_)) {
                    status = Status::cancelled;
                    break;
                }
                if (onProgress_) {
                    onProgress_(CsvAnalysisProgress{record, record + 1});
                }
            }
            if (status == Status::ok) {
                status = stretch.status;
            }
            Segment& segment = table->segments[index];
            segment.firstRow = rows;
            rows += segment.rowCount;
        }
        stop.store(true, std::memory_order_relaxed);
        for (QFuture<void>& helper : helpers) {
            helper.waitForFinished();
        }
        table->rowCount = rows;
        pos_ = n_;
        return status;
    }

    struct HeaderSink {
        ParserScanner* scanner;
        QStringList* cells;
        void cell(qsizetype, qsizetype start, qsizetype size, bool rewrite) {
            QByteArray bytes(scanner->d_ + start, size);
            if (rewrite) {
                bytes.replace("\"\"", "\"");
            }
            cells->append(QString::fromUtf8(bytes));
        }
    };
    // The specials (delimiter, quote, CR, LF) among the 64 bytes from `base` (fewer at the end),
    // one bit per byte.
    std::uint64_t specialsAt(qsizetype base) const {
        std::uint64_t mask = 0;
        qsizetype i = 0;
#if defined(__SSE2__)
        if (base + 64 <= n_) {
            const __m128i delimiter = _mm_set1_epi8(delimiter_);
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8('\n');
            for (; i < 64; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d_ + base + i));
                const __m128i hits = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, delimiter), _mm_cmpeq_epi8(v, quote)),
                    _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
                mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                        << i;
            }
            return mask;
        }
#endif
        for (; i < 64 && base + i < n_; ++i) {
            if (special_[static_cast<unsigned char>(d_[base + i])]) {
                mask |= std::uint64_t{1} << i;
            }
        }
        return mask;
    }

    // Every record after the header, driven by the specials alone: the bytes between them are
    // never looked at one by one. The state is the syntax check's: a quote opens a quoted cell
    // only where a cell starts, a quote inside a quoted cell either doubles (an escaped quote) or
    // closes it, and a closing quote must be followed by a delimiter, a line end or the end.
    // With kCapture, cell i of a record goes to slot columnSlots[i] of its row when that is not
    // negative.
    //
    // Reads from pos_ up to `end`, a record boundary or the end of the text; bytes past `end` are
    // only looked at as the next byte of one before it, as a read of the whole text would.
    template <bool kCapture>
    Status scanRest(const int* columnSlots, std::size_t width, Segment* segment, qsizetype end) {
        const char* const d = d_;
        const qsizetype n = end;
        const qsizetype textEnd = n_;
        const char delimiter = delimiter_;
        const qsizetype headerCells = headerCells_;
        std::size_t used = 0;
        Cell* cells = nullptr;
        if constexpr (kCapture) {
            cells = segment->cells;
        }
        qsizetype fieldStart = pos_;
        qsizetype closeQuote = -1;  // the closing quote of the current cell, if it was quoted
        qsizetype skipUntil = 0;    // the second quote of a doubled pair, the LF of a CRLF
        bool inQuotes = false;
        bool doubled = false;
        bool anyText = false;
        qsizetype count = 0;

        // Ends the current cell at `end` (the delimiter, line end or end of text).
        const auto endCell = [&](qsizetype end) {
            qsizetype start = fieldStart;
            qsizetype size = end - fieldStart;
            if (closeQuote >= 0) {
                start = fieldStart + 1;
                size = closeQuote - start;
            }
            anyText |= size > 0;
            if constexpr (kCapture) {
                if (count < headerCells && columnSlots[count] >= 0) {
                    cells[used + static_cast<std::size_t>(columnSlots[count])] =
                        doubled ? rewriteCell(segment, start, size)
                                : Cell{static_cast<std::uint32_t>(start),
                                       static_cast<std::uint32_t>(size)};
                }
            }
            ++count;
            closeQuote = -1;
            doubled = false;
        };
        // Ends the current record; records whose cells are all empty are skipped and never
        // ragged.
        const auto closeRecord = [&]() -> Status {
            const bool keep = anyText;
            const qsizetype cellsInRecord = count;
            anyText = false;
            count = 0;
            if (!keep) {
                return Status::ok;
            }
            if (cellsInRecord != headerCells) {
                return Status::failed;
            }
            if constexpr (kCapture) {
                used += width;
                ++segment->rowCount;
            }
            return endRecord();
        };

        for (qsizetype base = pos_; base < n; base += 64) {
            std::uint64_t mask = specialsAt(base);
            if (n - base < 64) {
                mask &= (std::uint64_t{1} << (n - base)) - 1;
            }
            while (mask != 0) {
                const qsizetype p = base + __builtin_ctzll(mask);
                mask &= mask - 1;
                if (p < skipUntil) {
                    continue;
                }
                const char c = d[p];
                if (inQuotes) {
                    if (c != '"') {
                        continue;
                    }
                    if (p + 1 < textEnd && d[p + 1] == '"') {
                        doubled = true;
                        skipUntil = p + 2;
                        continue;
                    }
                    inQuotes = false;
                    closeQuote = p;
                    if (p + 1 < textEnd && !special_[static_cast<unsigned char>(d[p + 1])]) {
                        return failAt(p);  // text after a closing quote
                    }
                    continue;
                }
                if (c == '"') {
                    if (p != fieldStart) {
                        return failAt(p);  // a quote inside an unquoted cell
                    }
                    inQuotes = true;
                    continue;
                }
                endCell(p);
                if (c == delimiter) {
                    fieldStart = p + 1;
                    continue;
                }
                fieldStart = p + 1;
                if (c == '\r' && p + 1 < textEnd && d[p + 1] == '\n') {
                    fieldStart = p + 2;
                    skipUntil = p + 2;
                }
                const Status status = closeRecord();
                if (status != Status::ok) {
                    return failAt(p, status);
                }
            }
        }
        if (inQuotes) {
            return failAt(n);  // unterminated quote
        }
        if (fieldStart < n || count > 0) {
            endCell(n);
            const Status status = closeRecord();
            if (status != Status::ok) {
                return failAt(n, status);
            }
        }
        pos_ = n;
        return Status::ok;
    }

    Status failAt(qsizetype position, Status status = Status::failed) {
        pos_ = position;
        return status;
    }

    // Doubled quotes become one quote in a buffer of the segment's own.
    Cell rewriteCell(Segment* segment, qsizetype start, qsizetype size) const {
        QByteArray& rewritten = segment->rewritten;
        const qsizetype offset = rewritten.size();
        const char* p = d_ + start;
        const char* end = p + size;
        while (p < end) {
            const char* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
            if (quote == nullptr) {
                rewritten.append(p, end - p);
                break;
            }
            rewritten.append(p, quote + 1 - p);
            p = quote + 2;
        }
        return Cell{static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(rewritten.size() - offset) | kRewritten};
    }

    Status endRecord() {
        ++records_;
        if (csvAnalysisCancelled(token_)) {
            return Status::cancelled;
        }
        if (reportProgress_ && records_ % 64 == 0 && onProgress_) {
            onProgress_(CsvAnalysisProgress{records_, records_ + 1});
        }
        return Status::ok;
    }

    // One record from pos_ (which is before the end). False when the syntax check refuses it.
    template <typename Sink>
    bool readRecord(Sink& sink, bool& empty, qsizetype& count) {
        bool anyText = false;
        count = 0;
        for (;;) {
            const qsizetype start = pos_;
            if (pos_ < n_ && d_[pos_] == '"') {
                qsizetype q = pos_ + 1;
                bool doubled = false;
                for (;;) {
                    const void* hit = std::memchr(d_ + q, '"', static_cast<std::size_t>(n_ - q));
                    if (hit == nullptr) {
                        return false;  // unterminated quote
                    }
                    q = static_cast<const char*>(hit) - d_;
                    if (q + 1 < n_ && d_[q + 1] == '"') {
                        doubled = true;
                        q += 2;
                        continue;
                    }
                    break;
                }
                const qsizetype size = q - start - 1;
                sink.cell(count, start + 1, size, doubled);
                anyText = anyText || size > 0;
                pos_ = q + 1;
                if (pos_ < n_ && !special_[static_cast<unsigned char>(d_[pos_])]) {
                    return false;  // text after a closing quote
                }
            } else {
                pos_ = nextSpecial(pos_);
                if (pos_ < n_ && d_[pos_] == '"') {
                    return false;  // a quote inside an unquoted cell
                }
                sink.cell(count, start, pos_ - start, false);
                anyText = anyText || pos_ > start;
            }
            ++count;
            if (pos_ >= n_) {
                break;
            }
            const char c = d_[pos_++];
            if (c == delimiter_) {
                continue;
            }
            if (c == '\r' && pos_ < n_ && d_[pos_] == '\n') {
                ++pos_;
            }
            break;
        }
        empty = !anyText;
        return true;
    }

    // The first delimiter, quote, CR or LF at or after `from`, or the end. Sixteen bytes are
    // looked at together, so a cell costs one predictable step rather than one per byte.
    qsizetype nextSpecial(qsizetype from) const {
#if defined(__SSE2__)
        const __m128i delimiter = _mm_set1_epi8(delimiter_);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        while (from + 16 <= n_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d_ + from));
            const __m128i hits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, delimiter), _mm_cmpeq_epi8(v, quote)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) {
                return from + __builtin_ctz(static_cast<unsigned>(mask));
            }
            from += 16;
        }
#endif
        while (from < n_ && !special_[static_cast<unsigned char>(d_[from])]) {
            ++from;
        }
        return from;
    }

    const char* d_;
    qsizetype n_;
    char delimiter_;
    const CsvAnalysisCancellationToken* token_;
    const CsvAnalysisProgressCallback& onProgress_;
    std::array<bool, 256> special_{};
    qsizetype pos_ = 0;
    qint64 records_ = 0;
    qsizetype headerCells_ = 0;
    bool syntaxFailed_ = false;
    // Off in the copies that read stretches on pool threads: the callback belongs to the
    // calling thread, which reports their records once it takes them.
    bool reportProgress_ = true;
};

struct ParserMatch {
    qsizetype attemptIndex;
    Table table;
};

CsvProfileParseOutcome parserRefused(ImportResultCode code, QString delimiter) {
    CsvProfileParseOutcome outcome;
    outcome.code = code;
    outcome.delimiter = std::move(delimiter);
    return outcome;
}

CsvProfileParseOutcome parserParse(const CsvAnalysisCancellationToken* token,
                                   const CsvAnalysisProgressCallback& onProgress,
                                   const QList<CsvImportProfile>& profiles,
                                   const QByteArray& buffer, qsizetype offset) {
    const auto cancelled = [] {
        return parserRefused(ImportResultCode::cancelledBeforeCommit, parserUndetected());
    };
    if (profiles.isEmpty() ||
        !std::all_of(profiles.cbegin(), profiles.cend(), parserValidProfile)) {
        return parserRefused(ImportResultCode::unknownRequiredSemantic, parserUndetected());
    }
    QStringList delimiters;
    for (const CsvImportProfile& profile : profiles) {
        delimiters.append(profile.delimiters());
    }
    delimiters.sort();
    delimiters.removeDuplicates();

    const char* text = buffer.constData() + offset;
    const qsizetype size = buffer.size() - offset;
    std::vector<ParserAttempt> attempts;
    std::vector<ParserMatch> matches;
    bool candidateFailed = false;
    for (qsizetype i = 0; i < delimiters.size(); ++i) {
        if (csvAnalysisCancelled(token)) {
            return cancelled();
        }
        if (onProgress) {
            onProgress(CsvAnalysisProgress{i, delimiters.size()});
        }
        const QString& delimiter = delimiters[i];
        ParserScanner scanner(text, size, delimiter.at(0).toLatin1(), token, onProgress);
        QStringList header;
        ParserScanner::Status status = scanner.readHeader(header);
        std::vector<ParserAttempt> found;
        if (status == ParserScanner::Status::ok) {
            for (qsizetype p = 0; p < profiles.size(); ++p) {
                if (profiles[p].delimiters().contains(delimiter)) {
                    found.push_back(parserAssessProfile(profiles[p], p, delimiter, header));
                }
            }
            const auto clean = std::count_if(found.cbegin(), found.cend(),
                                             [](const ParserAttempt& a) { return a.clean(); });
            if (clean == 1) {
                const auto match = std::find_if(found.cbegin(), found.cend(),
                                                [](const ParserAttempt& a) { return a.clean(); });
                const CsvImportProfile& profile = profiles[match->profileIndex];
                Table table;
                table.source = buffer;
                table.text = table.source.constData() + offset;
                std::vector<int> columnSlots(match->columnKeys.size(), -1);
                for (const QString& key : profile.retainedHeaderKeys()) {
                    for (std::size_t c = 0; c < match->columnKeys.size(); ++c) {
                        if (match->columnKeys[c] == key) {
                            columnSlots[c] = static_cast<int>(table.columnKeys.size());
                            table.columnKeys.append(key);
                            break;
                        }
                    }
                }
                status = scanner.readRest(&columnSlots, &table);
                if (status == ParserScanner::Status::ok) {
                    matches.push_back(ParserMatch{
                        static_cast<qsizetype>(attempts.size() +
                                               static_cast<std::size_t>(match - found.cbegin())),
                        std::move(table)});
                }
            } else {
                status = scanner.readRest(nullptr, nullptr);
                if (status == ParserScanner::Status::ok) {
                    for (std::size_t a = 0; a < found.size(); ++a) {
                        if (found[a].clean()) {
                            matches.push_back(
                                ParserMatch{static_cast<qsizetype>(attempts.size() + a), Table{}});
                        }
                    }
                }
            }
        }
        if (status == ParserScanner::Status::cancelled) {
            return cancelled();
        }
        if (status == ParserScanner::Status::failed) {
            candidateFailed = true;
            continue;
        }
        for (ParserAttempt& attempt : found) {
            attempt.rowCount = scanner.records() - 1;
            attempts.push_back(std::move(attempt));
        }
    }
    if (csvAnalysisCancelled(token)) {
        return cancelled();
    }
    if (!matches.empty()) {
        QSet<QString> matchDelimiters;
        for (const ParserMatch& match : matches) {
            matchDelimiters.insert(attempts[match.attemptIndex].delimiter);
        }
        if (matchDelimiters.size() > 1) {
            return parserRefused(ImportResultCode::ambiguousDelimiter, QStringLiteral("ambiguous"));
        }
        if (matches.size() > 1) {
            return parserRefused(ImportResultCode::unknownRequiredSemantic,
                                 attempts[matches.front().attemptIndex].delimiter);
        }
        ParserAttempt& attempt = attempts[matches.front().attemptIndex];
        QList<ImportResultCode> codes;
        if (!attempt.unknownHeaderKeys.isEmpty()) {
            codes.append(ImportResultCode::unknownOptionalColumn);
        }
        CsvProfileParseOutcome outcome;
        outcome.delimiter = attempt.delimiter;
        outcome.rowCount = attempt.rowCount;
        outcome.normalizedHeaderKeys = attempt.normalizedHeaderKeys;
        outcome.unknownHeaderKeys = attempt.unknownHeaderKeys;
        outcome.document.emplace(profiles[attempt.profileIndex], attempt.delimiter,
                                 attempt.normalizedHeaderKeys, attempt.unknownHeaderKeys,
                                 std::move(codes), std::move(matches.front().table));
        return outcome;
    }
    if (attempts.empty()) {
        // Every candidate delimiter failed the syntax check or the reading.
        return parserRefused(candidateFailed ? ImportResultCode::malformedCsv
                                             : ImportResultCode::requiredHeaderMissing,
                             parserUndetected());
    }
    const auto best = std::min_element(attempts.cbegin(), attempts.cend(),
                                       [&profiles](const ParserAttempt& a, const ParserAttempt& b) {
                                           return parserAttemptBefore(a, b, profiles);
                                       });
    CsvProfileParseOutcome outcome;
    outcome.code = ImportResultCode::requiredHeaderMissing;
    outcome.delimiter = best->delimiter;
    outcome.rowCount = best->rowCount;
    outcome.normalizedHeaderKeys = best->normalizedHeaderKeys;
    outcome.unknownHeaderKeys = best->unknownHeaderKeys;
    outcome.missingHeaderKeys = best->missingHeaderKeys;
    return outcome;
}

}  // namespace

CsvProfileParseOutcome CsvProfileParser::parse(
    const CsvAnalysisCancellationToken* cancellationToken,
    const CsvAnalysisProgressCallback& onProgress, const QList<CsvImportProfile>& profiles,
    const CsvDecodedSource& source) const {
    const QByteArray& buffer = source.textBuffer();
    const qsizetype offset = buffer.size() - source.text().size();
    return parserParse(cancellationToken, onProgress, profiles, buffer, offset);
}

CsvProfileParseOutcome CsvProfileParser::parse(
    const CsvAnalysisCancellationToken* cancellationToken,
    const CsvAnalysisProgressCallback& onProgress, const QList<CsvImportProfile>& profiles,
    const QByteArray& utf8Text) const {
    return parserParse(cancellationToken, onProgress, profiles, utf8Text, 0);
}

}  // namespace corvel::workflows
