#include "corvel_workflows/imports/csv/csv_profile_parser.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/csv_header_token.h"

#include <QSet>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace corvel::workflows {
namespace {

using csv_parsed_detail::Cell;
using csv_parsed_detail::kRewritten;
using csv_parsed_detail::Table;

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
            return scanRest<false>(nullptr, nullptr);
        }
        return scanRest<true>(columnSlots->data(), table);
    }

    qint64 records() const { return records_; }

private:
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
    template <bool kCapture>
    Status scanRest(const int* columnSlots, Table* table) {
        const char* const d = d_;
        const qsizetype n = n_;
        const char delimiter = delimiter_;
        const qsizetype headerCells = headerCells_;
        const std::size_t width = kCapture ? static_cast<std::size_t>(table->columnKeys.size()) : 0;
        std::size_t used = 0;
        Cell* cells = nullptr;
        if constexpr (kCapture) {
            const std::size_t maxRows = parserCountLineEnds(d + pos_, n - pos_) + 1;
            table->cells.reset(new Cell[maxRows * width]);
            cells = table->cells.get();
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
                        doubled ? rewriteCell(table, start, size)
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
                ++table->rowCount;
            }
            return endRecord();
        };

        for (qsizetype base = pos_; base < n; base += 64) {
            std::uint64_t mask = specialsAt(base);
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
                    if (p + 1 < n && d[p + 1] == '"') {
                        doubled = true;
                        skipUntil = p + 2;
                        continue;
                    }
                    inQuotes = false;
                    closeQuote = p;
                    if (p + 1 < n && !special_[static_cast<unsigned char>(d[p + 1])]) {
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
                if (c == '\r' && p + 1 < n && d[p + 1] == '\n') {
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

    // Doubled quotes become one quote in a buffer of the document's own.
    Cell rewriteCell(Table* table, qsizetype start, qsizetype size) const {
        const qsizetype offset = table->rewritten.size();
        const char* p = d_ + start;
        const char* end = p + size;
        while (p < end) {
            const char* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
            if (quote == nullptr) {
                table->rewritten.append(p, end - p);
                break;
            }
            table->rewritten.append(p, quote + 1 - p);
            p = quote + 2;
        }
        return Cell{static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(table->rewritten.size() - offset) | kRewritten};
    }

    Status endRecord() {
        ++records_;
        if (csvAnalysisCancelled(token_)) {
            return Status::cancelled;
        }
        if (records_ % 64 == 0 && onProgress_) {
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
