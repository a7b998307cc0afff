#include "corvel_workflows/imports/csv/csv_profile_parser.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/csv_header_token.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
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
            NoSink sink;
            return readRecords(sink, nullptr, 0);
        }
        const qsizetype width = table->columnKeys.size();
        TableSink sink{this, columnSlots, table, 0};
        return readRecords(sink, table, width);
    }

    qint64 records() const { return records_; }

private:
    struct NoSink {
        void cell(qsizetype, qsizetype, qsizetype, bool) {}
    };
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
    struct TableSink {
        ParserScanner* scanner;
        const std::vector<int>* columnSlots;
        Table* table;
        std::size_t rowBase;
        void cell(qsizetype index, qsizetype start, qsizetype size, bool rewrite) {
            if (index >= static_cast<qsizetype>(columnSlots->size())) {
                return;  // a ragged record: the pass fails at its end
            }
            const int slot = (*columnSlots)[static_cast<std::size_t>(index)];
            if (slot < 0) {
                return;
            }
            Cell& out = table->cells[rowBase + static_cast<std::size_t>(slot)];
            if (!rewrite) {
                out = Cell{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size)};
                return;
            }
            // Doubled quotes become one quote in a buffer of the document's own.
            const qsizetype offset = table->rewritten.size();
            const char* p = scanner->d_ + start;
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
            out = Cell{static_cast<std::uint32_t>(offset),
                       static_cast<std::uint32_t>(table->rewritten.size() - offset) | kRewritten};
        }
    };

    template <typename Sink>
    Status readRecords(Sink& sink, Table* table, qsizetype width) {
        while (pos_ < n_) {
            std::size_t rowBase = 0;
            if (table != nullptr) {
                rowBase = table->cells.size();
                table->cells.resize(rowBase + static_cast<std::size_t>(width));
                if constexpr (std::is_same_v<Sink, TableSink>) {
                    sink.rowBase = rowBase;
                }
            }
            bool empty = false;
            qsizetype count = 0;
            if (!readRecord(sink, empty, count)) {
                return Status::failed;
            }
            if (empty) {
                if (table != nullptr) {
                    table->cells.resize(rowBase);
                }
                continue;
            }
            if (count != headerCells_) {
                return Status::failed;
            }
            if (table != nullptr) {
                ++table->rowCount;
            }
            const Status status = endRecord();
            if (status != Status::ok) {
                return status;
            }
        }
        return Status::ok;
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
                while (pos_ < n_ && !special_[static_cast<unsigned char>(d_[pos_])]) {
                    ++pos_;
                }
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
                table.cells.reserve(static_cast<std::size_t>(size / 96 + 16) *
                                    static_cast<std::size_t>(table.columnKeys.size()));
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
