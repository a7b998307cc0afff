#include "corvel_engine/rates/rate_analytics_engine.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json_string.h"
#include "corvel_engine/rates/plain_json_units.h"
#include "corvel_engine/rates/rate_trace_texts.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvel::engine {

namespace {

constexpr const char* kRateAnalyticsEngineOperation = "rate_analytics_calculate";

// Sums of 64-bit amounts over at most a few billion nights cannot leave 128
// bits; only the final conversion back to 64-bit money can overflow.
__extension__ typedef __int128 WideSum;

bool fitsSigned64(WideSum value) {
    return value >= std::numeric_limits<std::int64_t>::min() &&
           value <= std::numeric_limits<std::int64_t>::max();
}

const QString& defaultWeekendRuleId() {
    static const QString id = QStringLiteral("product-default-fri-sat-v1");
    return id;
}

// Appends ',' and the text as a JSON string.
void rateAppendJson(std::vector<char>& out, const QString& text) {
    const std::size_t start = out.size();
    out.resize(start + 3 + static_cast<std::size_t>(text.size() * base::kMaxJsonBytesPerUnit));
    char* begin = out.data() + start;
    begin[0] = ',';
    begin[1] = '"';
    char* end = base::writeJsonStringBody(reinterpret_cast<const char16_t*>(text.constData()),
                                          text.size(), begin + 2);
    *end++ = '"';
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Texts of one kind copied once into one block of Latin-1 bytes, when every
// one is plain: later passes read the block, not the scattered texts.
struct RateTextBytes {
    bool plain = true;
    std::vector<char> bytes;
    std::vector<std::uint32_t> ends;

    std::string_view at(std::size_t index) const {
        const std::uint32_t begin = index == 0 ? 0 : ends[index - 1];
        return std::string_view(bytes.data() + begin, ends[index] - begin);
    }
};

RateTextBytes rateTextBytes(const std::vector<const QString*>& texts) {
    RateTextBytes block;
    std::size_t total = 0;
    for (const QString* text : texts) {
        total += static_cast<std::size_t>(text->size());
    }
    block.bytes.resize(total);
    block.ends.reserve(texts.size());
    char* out = block.bytes.data();
    for (const QString* text : texts) {
        const auto* units = reinterpret_cast<const char16_t*>(text->constData());
        if (copyPlainJsonUnits(units, text->size(), out) != text->size()) {
            block.plain = false;
            block.bytes.clear();
            block.ends.clear();
            return block;
        }
        out += text->size();
        block.ends.push_back(static_cast<std::uint32_t>(out - block.bytes.data()));
    }
    return block;
}

// Fills a column with the texts at the given places, distinct and in
// code-unit order.
void rateFillColumn(RateTextColumn& column, const std::vector<const QString*>& texts,
                    const RateTextBytes& block, const std::vector<int>& places) {
    column.texts.reserve(places.size());
    column.jsonEnds.reserve(places.size());
    for (int place : places) {
        column.texts.push_back(texts[static_cast<std::size_t>(place)]);
    }
    if (!block.plain) {
        for (const QString* text : column.texts) {
            rateAppendJson(column.json, *text);
            column.jsonEnds.push_back(static_cast<std::uint32_t>(column.json.size()));
        }
        return;
    }
    std::size_t total = 0;
    for (int place : places) {
        total += 3 + block.at(static_cast<std::size_t>(place)).size();
    }
    column.json.resize(total);
    char* out = column.json.data();
    for (int place : places) {
        const std::string_view text = block.at(static_cast<std::size_t>(place));
        *out++ = ',';
        *out++ = '"';
        std::memcpy(out, text.data(), text.size());
        out += text.size();
        *out++ = '"';
        column.jsonEnds.push_back(static_cast<std::uint32_t>(out - column.json.data()));
    }
}

// Distinct texts in code-unit order, and for every input its rank; with what
// rateFillColumn needs to write them.
struct RateRanked {
    std::vector<int> rankOf;
    std::vector<const QString*> inputs;
    RateTextBytes block;
    // The input place of each rank's text.
    std::vector<int> places;

    std::size_t size() const { return places.size(); }
    const QString& text(std::size_t rank) const {
        return *inputs[static_cast<std::size_t>(places[rank])];
    }
    const QString* textPointer(std::size_t rank) const {
        return inputs[static_cast<std::size_t>(places[rank])];
    }
};

// The places of texts in code-unit order, and for each place whether its text
// equals the one before.
struct RateTextOrder {
    std::vector<int> order;
    std::vector<bool> sameAsPrevious;
};

// Plain texts sort on their bytes eight at a time: a whole sort on the first
// eight, then each run that ties on them on the next eight, and so on.
void rateSortBytes(const RateTextBytes& block, std::vector<int>& order) {
    struct Key {
        std::uint64_t bytes;
        int index;
    };
    const auto keyAt = [&](int index, std::size_t offset) {
        const std::string_view text = block.at(static_cast<std::size_t>(index));
        std::uint64_t bytes = 0;
        for (std::size_t c = offset; c < offset + 8; ++c) {
            // Plain texts hold no zero byte: a shorter text sorts first.
            bytes = (bytes << 8) | (c < text.size() ? static_cast<unsigned char>(text[c]) : 0u);
        }
        return bytes;
    };
    std::vector<Key> keys;
    keys.reserve(order.size());
    for (int index : order) {
        keys.push_back(Key{keyAt(index, 0), index});
    }
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::size_t offset;
    };
    std::vector<Run> runs{{0, keys.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.end - run.begin < 2) {
            continue;
        }
        const auto first = keys.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto last = keys.begin() + static_cast<std::ptrdiff_t>(run.end);
        if (run.offset > 0) {
            for (auto key = first; key != last; ++key) {
                key->bytes = keyAt(key->index, run.offset);
            }
        }
        // A prefix every text of the run shares needs no sort.
        const std::uint64_t shared = first->bytes;
        if (std::all_of(first, last, [&](const Key& key) { return key.bytes == shared; })) {
            if ((shared & 0xFF) != 0) {
                runs.push_back(Run{run.begin, run.end, run.offset + 8});
            }
            continue;
        }
        std::sort(first, last, [](const Key& a, const Key& b) { return a.bytes < b.bytes; });
        for (std::size_t i = run.begin; i < run.end;) {
            std::size_t end = i + 1;
            while (end < run.end && keys[end].bytes == keys[i].bytes) {
                ++end;
            }
            // A tie that has not reached the end of its texts goes on.
            if (end - i > 1 && (keys[i].bytes & 0xFF) != 0) {
                runs.push_back(Run{i, end, run.offset + 8});
            }
            i = end;
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        order[i] = keys[i].index;
    }
}

RateTextOrder rateSortTexts(const std::vector<const QString*>& texts, const RateTextBytes& block) {
    RateTextOrder sorted;
    sorted.order.resize(texts.size());
    std::iota(sorted.order.begin(), sorted.order.end(), 0);
    sorted.sameAsPrevious.assign(texts.size(), false);
    if (!block.plain) {
        std::sort(sorted.order.begin(), sorted.order.end(),
                  [&](int a, int b) { return *texts[a] < *texts[b]; });
        for (std::size_t i = 1; i < texts.size(); ++i) {
            sorted.sameAsPrevious[i] = *texts[sorted.order[i]] == *texts[sorted.order[i - 1]];
        }
        return sorted;
    }
    rateSortBytes(block, sorted.order);
    for (std::size_t i = 1; i < texts.size(); ++i) {
        sorted.sameAsPrevious[i] = block.at(static_cast<std::size_t>(sorted.order[i])) ==
                                   block.at(static_cast<std::size_t>(sorted.order[i - 1]));
    }
    return sorted;
}

// Ranks texts that repeat: equal texts are found first (by their shared
// storage, else by hash), then only the distinct ones are sorted.
RateRanked rateRank(const std::vector<const QString*>& inputs) {
    RateRanked ranked;
    std::vector<int> distinctOf(inputs.size());
    QHash<QString, int> seen;
    const QChar* lastData = nullptr;
    qsizetype lastSize = -1;
    int last = -1;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const QString& text = *inputs[i];
        if (text.constData() != lastData || text.size() != lastSize) {
            const auto found = seen.constFind(text);
            if (found == seen.constEnd()) {
                last = static_cast<int>(ranked.inputs.size());
                seen.insert(text, last);
                ranked.inputs.push_back(&text);
            } else {
                last = *found;
            }
            lastData = text.constData();
            lastSize = text.size();
        }
        distinctOf[i] = last;
    }
    ranked.block = rateTextBytes(ranked.inputs);
    ranked.places = rateSortTexts(ranked.inputs, ranked.block).order;
    std::vector<int> distinctRank(ranked.inputs.size());
    for (std::size_t r = 0; r < ranked.places.size(); ++r) {
        distinctRank[static_cast<std::size_t>(ranked.places[r])] = static_cast<int>(r);
    }
    ranked.rankOf.resize(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ranked.rankOf[i] = distinctRank[static_cast<std::size_t>(distinctOf[i])];
    }
    return ranked;
}

// One allocation per result id, as places in the given list in result id
// order; a repeat must be the same allocation.
RateAnalyticsOutcome<std::vector<qsizetype>> rateKeptAllocations(
    const QList<NightlyAllocation>& allocations) {
    std::vector<const QString*> resultIds;
    resultIds.reserve(static_cast<std::size_t>(allocations.size()));
    for (const NightlyAllocation& allocation : allocations) {
        resultIds.push_back(&allocation.resultId());
    }
    const RateTextOrder order = rateSortTexts(resultIds, rateTextBytes(resultIds));
    std::vector<qsizetype> kept;
    kept.reserve(order.order.size());
    for (std::size_t i = 0; i < order.order.size();) {
        std::size_t end = i + 1;
        while (end < order.order.size() && order.sameAsPrevious[end]) {
            ++end;
        }
        // Of repeats the first given is kept; each must match it.
        const int first = *std::min_element(order.order.begin() + static_cast<std::ptrdiff_t>(i),
                                            order.order.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t r = i; r < end; ++r) {
            const NightlyAllocation& repeat = allocations[order.order[r]];
            if (repeat.resultFingerprint() != allocations[first].resultFingerprint()) {
                return rateAnalyticsRejected(RateAnalyticsFailureCode::duplicateConflict,
                                             kRateAnalyticsEngineOperation, {repeat.resultId()});
            }
        }
        kept.push_back(first);
        i = end;
    }
    return kept;
}

// The figures of one counted line, kept together so that later passes in
// night order do not chase the lines themselves.
struct RateLineFact {
    std::int64_t amount;
    LocalDate date;
    NightlyAllocationCoverage coverage;
    bool exact;
};

// The allocations left out of the run, and every line of the others that
// falls in the period, in traversal order. The lines point into the kept
// allocations.
struct RateLineSelection {
    QList<RateAllocationExclusion> exclusions;
    bool incompleteExcluded = false;
    std::vector<const NightlyValueLine*> lines;
    std::vector<int> lineAllocation;
    // What the nights need of each line, read while its allocation is at hand.
    std::vector<RateLineFact> facts;
};

NightlyAllocationCoverage coverageOf(NightlyValueProvenance provenance) {
    switch (provenance) {
        case NightlyValueProvenance::sourceProvidedExact:
            return NightlyAllocationCoverage::exact;
        case NightlyValueProvenance::userConfirmedExact:
            return NightlyAllocationCoverage::userConfirmedExact;
        case NightlyValueProvenance::deterministicallyDerived:
            break;
    }
    return NightlyAllocationCoverage::derived;
}

bool stayTouchesPeriod(const StayNightRange& stay, const InclusiveDateRange& period) {
    return stay.checkInDate() <= period.end() && period.start() < stay.checkOutDate();
}

std::optional<RateAllocationExclusionCode> rateExclusionOf(const NightlyAllocation& allocation,
                                                           const ResolvedFinancialScope& scope,
                                                           const QSet<QString>& inScope,
                                                           const InclusiveDateRange& period) {
    const NightlyAllocationRequest& source = allocation.request();
    if (source.portfolioId() != scope.portfolioId() || !inScope.contains(source.propertyId())) {
        return RateAllocationExclusionCode::outOfScope;
    }
    if (source.propertyArchived() && scope.archiveRule() == ArchiveRule::excludeArchived) {
        return RateAllocationExclusionCode::archivedProperty;
    }
    if (!stayTouchesPeriod(source.stayRange(), period)) {
        return RateAllocationExclusionCode::outsidePeriod;
    }
    if (allocation.coverage() == NightlyAllocationCoverage::incomplete) {
        return RateAllocationExclusionCode::incompleteNightlyAllocation;
    }
    return std::nullopt;
}

// Walks the kept allocations in result id order. A currency mismatch or a line
// counted twice refuses the run; whichever the walk meets first is reported.
RateAnalyticsOutcome<RateLineSelection> rateSelectLines(
    const std::vector<const NightlyAllocation*>& kept, const RateAnalyticsRequest& request,
    RateRanked& lineRanks) {
    const ResolvedFinancialScope& scope = request.scope();
    const InclusiveDateRange& period = request.resolvedPeriod().range();
    const QSet<QString> inScope(scope.propertyIds().cbegin(), scope.propertyIds().cend());
    RateLineSelection selection;
    std::size_t mostLines = 0;
    for (const NightlyAllocation* allocation : kept) {
        mostLines += static_cast<std::size_t>(allocation->effectiveLines().size());
    }
    selection.lines.reserve(mostLines);
    selection.lineAllocation.reserve(mostLines);
    selection.facts.reserve(mostLines);
    std::optional<qsizetype> currencyMismatch;
    for (std::size_t a = 0; a < kept.size(); ++a) {
        const NightlyAllocation& allocation = *kept[a];
        if (allocation.request().currency() != request.currency()) {
            currencyMismatch = a;
            break;
        }
        const std::optional<RateAllocationExclusionCode> excluded =
            rateExclusionOf(allocation, scope, inScope, period);
        if (excluded) {
            selection.incompleteExcluded =
                selection.incompleteExcluded ||
                *excluded == RateAllocationExclusionCode::incompleteNightlyAllocation;
            selection.exclusions.append(RateAllocationExclusion(allocation.resultId(), *excluded));
            continue;
        }
        for (const NightlyValueLine& line : allocation.effectiveLines()) {
            if (period.contains(line.nightDate())) {
                selection.lines.push_back(&line);
                selection.lineAllocation.push_back(static_cast<int>(a));
                selection.facts.push_back(RateLineFact{line.amount().minorUnits(), line.nightDate(),
                                                       coverageOf(line.provenance()),
                                                       line.isExact()});
            }
        }
    }

    // The first line, in walk order, whose id an earlier line already had.
    std::vector<const QString*> lineIds;
    lineIds.reserve(selection.lines.size());
    for (const NightlyValueLine* line : selection.lines) {
        lineIds.push_back(&line->lineId());
    }
    lineRanks.inputs = lineIds;
    lineRanks.block = rateTextBytes(lineIds);
    const RateTextOrder sorted = rateSortTexts(lineIds, lineRanks.block);
    // Within a run of equal ids, the second in walk order is the repeat.
    std::size_t repeat = lineIds.size();
    for (std::size_t r = 0; r < sorted.order.size();) {
        std::size_t end = r + 1;
        while (end < sorted.order.size() && sorted.sameAsPrevious[end]) {
            ++end;
        }
        if (end - r > 1) {
            std::vector<int> walk(sorted.order.begin() + static_cast<std::ptrdiff_t>(r),
                                  sorted.order.begin() + static_cast<std::ptrdiff_t>(end));
            std::nth_element(walk.begin(), walk.begin() + 1, walk.end());
            repeat = std::min(repeat, static_cast<std::size_t>(walk[1]));
        }
        r = end;
    }
    if (repeat != lineIds.size() &&
        (!currencyMismatch || selection.lineAllocation[repeat] < *currencyMismatch)) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::duplicateConflict,
                                     kRateAnalyticsEngineOperation, {*lineIds[repeat]});
    }
    lineRanks.places = sorted.order;
    lineRanks.rankOf.resize(lineIds.size());
    for (std::size_t r = 0; r < sorted.order.size(); ++r) {
        lineRanks.rankOf[static_cast<std::size_t>(sorted.order[r])] = static_cast<int>(r);
    }
    if (currencyMismatch) {
        return rateAnalyticsRejected(RateAnalyticsFailureCode::currencyMismatch,
                                     kRateAnalyticsEngineOperation,
                                     {kept[*currencyMismatch]->resultId()});
    }
    std::sort(selection.exclusions.begin(), selection.exclusions.end(),
              [](const auto& a, const auto& b) {
                  if (a.allocationResultId() != b.allocationResultId()) {
                      return a.allocationResultId() < b.allocationResultId();
                  }
                  return base::enumText(a.reason()) < base::enumText(b.reason());
              });
    return selection;
}

// "YYYY-MM-DD" (or "YYYY-MM" with `withDay` false), written directly: this
// runs several times for every night of a large run.
QString isoText(const LocalDate& date, bool withDay = true) {
    char16_t text[10];
    const auto digit = [](int value) { return static_cast<char16_t>(u'0' + value); };
    text[0] = digit(date.year() / 1000);
    text[1] = digit(date.year() / 100 % 10);
    text[2] = digit(date.year() / 10 % 10);
    text[3] = digit(date.year() % 10);
    text[4] = u'-';
    text[5] = digit(date.month() / 10);
    text[6] = digit(date.month() % 10);
    text[7] = u'-';
    text[8] = digit(date.day() / 10);
    text[9] = digit(date.day() % 10);
    return QString(reinterpret_cast<const QChar*>(text), withDay ? 10 : 7);
}

// A date as one integer in calendar order.
std::int64_t rateDayKey(const LocalDate& date) {
    return (static_cast<std::int64_t>(date.year()) * 16 + date.month()) * 32 + date.day();
}

const LocalDate& rateNoDate() {
    static const LocalDate first = LocalDate::create(1, 1, 1).value();
    return first;
}

// One listing night: the collapse of every counted line of that listing and
// date.
struct RateNight {
    int property = 0;  // index into the run's listings
    LocalDate date = rateNoDate();
    std::int64_t amount = 0;
    NightlyAllocationCoverage coverage = NightlyAllocationCoverage::exact;
    bool exact = true;
    WeekendClass weekendClass = WeekendClass::weekday;
    int ruleRank = 0;
    int tagCount = 0;
};

// One bucket being filled: a dimension and key, the sums over its nights and
// the places of its trace.
struct RateBucketFill {
    RateDimension dimension;
    QString key;
    bool nonAdditive = false;
    WideSum total = 0;
    std::int64_t exactNights = 0;
    NightlyAllocationCoverage firstCoverage = NightlyAllocationCoverage::exact;
    bool sameCoverage = true;
    bool overlappingTags = false;
    std::shared_ptr<RateTraceLists> lists = std::make_shared<RateTraceLists>();
    int lastStay = -1;
    int lastRule = -1;
    // The lines of its nights: the size its line list will have.
    std::size_t lineCount = 0;
};

// The buckets by dimension and slot (a listing, a month, a weekday...). Nights
// come in listing and date order, so most look-ups repeat the one before.
class RateBuckets {
public:
    int at(RateDimension dimension, std::int64_t slot, const auto& makeKey) {
        const auto d = static_cast<std::size_t>(dimension);
        if (last_[d].first == slot && last_[d].second >= 0) {
            return last_[d].second;
        }
        const auto [found, inserted] = index_[d].try_emplace(slot, static_cast<int>(fills.size()));
        if (inserted) {
            fills.push_back(RateBucketFill{dimension, makeKey()});
        }
        last_[d] = {slot, found->second};
        return found->second;
    }

    std::vector<RateBucketFill> fills;

private:
    static constexpr std::size_t dimensionCount =
        static_cast<std::size_t>(RateDimension::weekendClass) + 1;
    std::array<std::unordered_map<std::int64_t, int>, dimensionCount> index_;
    std::array<std::pair<std::int64_t, int>, dimensionCount> last_ = [] {
        std::array<std::pair<std::int64_t, int>, dimensionCount> none{};
        none.fill({0, -1});
        return none;
    }();
};

// Streams a compact JSON text into SHA-256 through one fixed buffer.
class RateDigestStream {
public:
    static constexpr std::size_t kDirectBytes = 4096;

    RateDigestStream() { buffer_.resize(1 << 18); }

    void raw(const char* bytes, std::size_t size) {
        // A long run (a block of trace places) is hashed where it lies rather
        // than copied first.
        if (size >= kDirectBytes || used_ + size > buffer_.size()) {
            flush();
            if (size >= kDirectBytes) {
                sha_.update(QByteArrayView(bytes, static_cast<qsizetype>(size)));
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, bytes, size);
        used_ += size;
    }
    void bytes(QByteArrayView bytes) { raw(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    void raw(const char* text) { raw(text, std::strlen(text)); }
    void json(const base::JsonValue& value) { bytes(base::writeCompactJson(value)); }
    // The text as a JSON string, written straight into the buffer.
    void text(const QString& value) {
        const auto most = static_cast<std::size_t>(2 + value.size() * base::kMaxJsonBytesPerUnit);
        if (used_ + most > buffer_.size()) {
            flush();
            if (most > buffer_.size()) {
                json(base::JsonValue(value));
                return;
            }
        }
        char* begin = buffer_.data() + used_;
        *begin = '"';
        const auto* units = reinterpret_cast<const char16_t*>(value.constData());
        const qsizetype plain = copyPlainJsonUnits(units, value.size(), begin + 1);
        char* end =
            base::writeJsonStringBody(units + plain, value.size() - plain, begin + 1 + plain);
        *end++ = '"';
        used_ = static_cast<std::size_t>(end - buffer_.data());
    }

    // A JSON array of the column's texts at the given places. The column holds
    // its texts in place order, each led by its comma, so a run of
    // consecutive places is one block of bytes.
    void array(const RateTextColumn& column, const std::vector<int>& places) {
        raw("[", 1);
        for (std::size_t i = 0; i < places.size();) {
            std::size_t end = i + 1;
            while (end < places.size() && places[end] == places[end - 1] + 1) {
                ++end;
            }
            const auto first = static_cast<std::size_t>(places[i]);
            const auto last = static_cast<std::size_t>(places[end - 1]);
            // The array's first text goes without its comma.
            const std::uint32_t begin =
                (first == 0 ? 0 : column.jsonEnds[first - 1]) + (i == 0 ? 1 : 0);
            raw(column.json.data() + begin, column.jsonEnds[last] - begin);
            i = end;
        }
        raw("]", 1);
    }

    QString finishHex() {
        flush();
        return base::toLowerHex(sha_.finish());
    }

private:
    void flush() {
        if (used_ == 0) {
            return;
        }
        sha_.update(QByteArrayView(buffer_.data(), static_cast<qsizetype>(used_)));
        used_ = 0;
    }

    base::Sha256 sha_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

const LocalRateTarget* targetFor(const RateAnalyticsRequest& request, RateDimension dimension,
                                 const QString& key) {
    const LocalDate& periodEnd = request.resolvedPeriod().range().end();
    for (const LocalRateTarget& target : request.targets()) {
        if (target.dimension() == dimension && target.dimensionKey() == key &&
            target.appliesOn(periodEnd)) {
            return &target;
        }
    }
    return nullptr;
}

QList<QString> rateWarnings(bool incompleteExcluded, const QList<RateBucket>& buckets,
                            const ResolvedFinancialScope& scope) {
    QList<QString> warnings;
    if (incompleteExcluded) {
        warnings.append(QStringLiteral("incomplete_nightly_allocation_excluded"));
    }
    if (std::any_of(buckets.cbegin(), buckets.cend(),
                    [](const RateBucket& bucket) { return bucket.overlappingTags(); })) {
        warnings.append(QStringLiteral("overlapping_tag_views_nonadditive"));
    }
    if (scope.nonAdditive()) {
        warnings.append(QStringLiteral("scope_nonadditive"));
    }
    std::sort(warnings.begin(), warnings.end());
    return warnings;
}

// The run's counted lines sorted by night key, then line id, with the ranks of
// their ids.
struct RateSortedLines {
    std::vector<RateLineFact> facts;
    std::vector<int> allocation;
    std::vector<int> lineRank;
    std::vector<int> stayRank;
    std::vector<int> property;
    // Equal exactly for the lines of one night.
    std::vector<std::int64_t> night;
};

// Night keys are "<listing>:<date>" compared as whole texts. Listings ranked by
// "<listing>:" give that order unless one such prefix starts another; then the
// keys themselves are ranked.
RateSortedLines rateSortLines(const RateLineSelection& selection, const RateRanked& lineRanks,
                              const RateRanked& properties, const RateRanked& stays) {
    const std::vector<const NightlyValueLine*>& lines = selection.lines;
    const std::size_t lineCount = lines.size();
    const std::size_t propertyCount = properties.size();
    std::vector<QString> prefixes;
    prefixes.reserve(propertyCount);
    for (std::size_t p = 0; p < propertyCount; ++p) {
        prefixes.push_back(properties.text(p) + QLatin1Char(':'));
    }
    std::vector<int> byPrefix(propertyCount);
    std::iota(byPrefix.begin(), byPrefix.end(), 0);
    std::sort(byPrefix.begin(), byPrefix.end(),
              [&](int a, int b) { return prefixes[a] < prefixes[b]; });
    std::vector<std::int64_t> prefixRank(propertyCount);
    bool nested = false;
    for (std::size_t i = 0; i < propertyCount; ++i) {
        prefixRank[static_cast<std::size_t>(byPrefix[i])] = static_cast<std::int64_t>(i);
        nested = nested || (i > 0 && prefixes[byPrefix[i]].startsWith(prefixes[byPrefix[i - 1]]));
    }
    struct Key {
        std::int64_t night;
        int lineRank;
        int from;
    };
    std::vector<Key> keys(lineCount);
    if (!nested) {
        for (std::size_t i = 0; i < lineCount; ++i) {
            keys[i].night = (prefixRank[static_cast<std::size_t>(properties.rankOf[i])] << 32) |
                            rateDayKey(selection.facts[i].date);
        }
    } else {
        std::vector<QString> nightKeys(lineCount);
        std::vector<const QString*> keyPointers(lineCount);
        for (std::size_t i = 0; i < lineCount; ++i) {
            nightKeys[i] = rateNightKey(lines[i]->propertyId(), lines[i]->nightDate());
            keyPointers[i] = &nightKeys[i];
        }
        const RateRanked keyRanks = rateRank(keyPointers);
        for (std::size_t i = 0; i < lineCount; ++i) {
            keys[i].night = keyRanks.rankOf[i];
        }
    }
    for (std::size_t i = 0; i < lineCount; ++i) {
        keys[i].lineRank = lineRanks.rankOf[i];
        keys[i].from = static_cast<int>(i);
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.night != b.night ? a.night < b.night : a.lineRank < b.lineRank;
    });
    RateSortedLines sorted;
    sorted.facts.reserve(lineCount);
    sorted.allocation.reserve(lineCount);
    sorted.lineRank.reserve(lineCount);
    sorted.stayRank.reserve(lineCount);
    sorted.property.reserve(lineCount);
    sorted.night.reserve(lineCount);
    for (const Key& key : keys) {
        const auto from = static_cast<std::size_t>(key.from);
        sorted.facts.push_back(selection.facts[from]);
        sorted.allocation.push_back(selection.lineAllocation[from]);
        sorted.lineRank.push_back(key.lineRank);
        sorted.stayRank.push_back(stays.rankOf[from]);
        sorted.property.push_back(properties.rankOf[from]);
        sorted.night.push_back(key.night);
    }
    return sorted;
}

}  // namespace

int isoWeekday(const LocalDate& date) {
    // 2000-01-03 was a Monday.
    static const LocalDate monday = LocalDate::create(2000, 1, 3).value();
    const std::int64_t offset = monday.daysUntil(date) % 7;
    return static_cast<int>(offset < 0 ? offset + 7 : offset) + 1;
}

RateAnalyticsOutcome<RateAnalyticsResult> RateAnalyticsEngine::calculate(
    const QList<NightlyAllocation>& allocations, const RateAnalyticsRequest& request) {
    // 1. One allocation per result id. They are in result id order, so an
    // allocation's place is its rank.
    RateAnalyticsOutcome<std::vector<qsizetype>> deduplicated = rateKeptAllocations(allocations);
    if (!deduplicated) {
        return std::unexpected(deduplicated.error());
    }
    std::vector<const NightlyAllocation*> kept;
    kept.reserve(deduplicated->size());
    for (qsizetype place : *deduplicated) {
        kept.push_back(&allocations[place]);
    }

    // 2. Exclusions, and the counted lines with their ids ranked.
    RateRanked lineRanks;
    RateAnalyticsOutcome<RateLineSelection> selection = rateSelectLines(kept, request, lineRanks);
    if (!selection) {
        return std::unexpected(selection.error());
    }
    const std::size_t lineCount = selection->lines.size();

    // 3. Listings, stays and weekend rules, each ranked once; the lines in
    // night key order.
    std::vector<const QString*> lineProperties(lineCount);
    std::vector<const QString*> lineStays(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        lineProperties[i] = &selection->lines[i]->propertyId();
        lineStays[i] = &selection->lines[i]->stayId();
    }
    const RateRanked properties = rateRank(lineProperties);
    const RateRanked stays = rateRank(lineStays);
    const RateSortedLines sorted = rateSortLines(*selection, lineRanks, properties, stays);
    const QList<EffectiveWeekendRule>& rules = request.weekendRules();
    std::vector<const QString*> ruleIds{&defaultWeekendRuleId()};
    for (const EffectiveWeekendRule& rule : rules) {
        ruleIds.push_back(&rule.ruleId());
    }
    const RateRanked ruleRanks = rateRank(ruleIds);

    // What a night looks up: its listing's weekend rules, and its tags.
    QHash<QString, int> propertyIndex;
    for (std::size_t p = 0; p < properties.size(); ++p) {
        propertyIndex.insert(properties.text(p), static_cast<int>(p));
    }
    std::vector<std::vector<int>> rulesOfProperty(properties.size());
    for (qsizetype r = 0; r < rules.size(); ++r) {
        const auto found = propertyIndex.constFind(rules[r].propertyId());
        if (found != propertyIndex.constEnd()) {
            rulesOfProperty[static_cast<std::size_t>(*found)].push_back(static_cast<int>(r));
        }
    }
    QHash<QString, int> tagIndex;
    const QList<LocalDateTag>& tags = request.tags();
    for (qsizetype t = 0; t < tags.size(); ++t) {
        tagIndex.insert(tags[t].tagId(), static_cast<int>(t));
    }
    // (listing << 32 | day) -> tags, in tag id order once sorted.
    std::unordered_map<std::int64_t, std::vector<int>> tagsOfNight;
    for (const LocalDateTagAssignment& assignment : request.tagAssignments()) {
        const auto property = propertyIndex.constFind(assignment.propertyId());
        const auto tag = tagIndex.constFind(assignment.tagId());
        if (property != propertyIndex.constEnd() && tag != tagIndex.constEnd()) {
            tagsOfNight[(static_cast<std::int64_t>(*property) << 32) |
                        rateDayKey(assignment.localDate())]
                .push_back(*tag);
        }
    }
    for (auto& [night, nightTags] : tagsOfNight) {
        std::sort(nightTags.begin(), nightTags.end());
        nightTags.erase(std::unique(nightTags.begin(), nightTags.end()), nightTags.end());
    }

    // 4. One night per listing night: lines collapsed, weekend class, tags.
    std::vector<RateNight> nights;
    std::vector<int> nightOfLine(lineCount);
    std::vector<const std::vector<int>*> nightTags;
    std::vector<std::size_t> nightLineCount;
    for (std::size_t begin = 0; begin < lineCount;) {
        const RateLineFact& first = sorted.facts[begin];
        RateNight night;
        night.property = sorted.property[begin];
        night.date = first.date;
        night.coverage = first.coverage;
        WideSum nightSum = 0;
        std::size_t end = begin;
        for (; end < lineCount && sorted.night[end] == sorted.night[begin]; ++end) {
            const RateLineFact& line = sorted.facts[end];
            nightSum += line.amount;
            if (line.coverage != night.coverage) {
                night.coverage = NightlyAllocationCoverage::mixed;
            }
            night.exact = night.exact && line.exact;
            nightOfLine[end] = static_cast<int>(nights.size());
        }
        if (!fitsSigned64(nightSum)) {
            return rateAnalyticsRejected(RateAnalyticsFailureCode::overflow, "rate_night_collapse");
        }
        night.amount = static_cast<std::int64_t>(nightSum);
        nightLineCount.push_back(end - begin);
        const EffectiveWeekendRule* rule = nullptr;
        int ruleIndex = -1;
        for (int r : rulesOfProperty[static_cast<std::size_t>(night.property)]) {
            if (rules[r].appliesOn(night.date)) {
                rule = &rules[r];
                ruleIndex = r;
                break;
            }
        }
        const int weekday = isoWeekday(night.date);
        const bool weekend = rule ? rule->isWeekend(weekday) : (weekday == 5 || weekday == 6);
        night.weekendClass = weekend ? WeekendClass::weekend : WeekendClass::weekday;
        night.ruleRank = ruleRanks.rankOf[static_cast<std::size_t>(ruleIndex + 1)];
        const auto tagged = tagsOfNight.find((static_cast<std::int64_t>(night.property) << 32) |
                                             rateDayKey(night.date));
        nightTags.push_back(tagged == tagsOfNight.end() ? nullptr : &tagged->second);
        night.tagCount = tagged == tagsOfNight.end() ? 0 : static_cast<int>(tagged->second.size());
        nights.push_back(night);
        begin = end;
    }
    const std::size_t nightCount = nights.size();

    // 5. The buckets of every night along the ten dimensions.
    const ResolvedFinancialScope& scope = request.scope();
    const InclusiveDateRange& period = request.resolvedPeriod().range();
    const QList<RatePropertyGroup>& groups = request.propertyGroups();
    QHash<QString, int> groupsPerProperty;
    for (const RatePropertyGroup& group : groups) {
        for (const QString& propertyId : group.propertyIds()) {
            ++groupsPerProperty[propertyId];
        }
    }
    std::vector<std::vector<int>> groupsOfProperty(properties.size());
    std::vector<bool> groupNonAdditive;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        bool shares = false;
        for (const QString& propertyId : groups[g].propertyIds()) {
            const auto found = propertyIndex.constFind(propertyId);
            if (found != propertyIndex.constEnd()) {
                groupsOfProperty[static_cast<std::size_t>(*found)].push_back(static_cast<int>(g));
            }
            shares = shares || groupsPerProperty.value(propertyId) > 1;
        }
        groupNonAdditive.push_back(groups[g].nonAdditive() || shares);
    }
    const QString periodKey =
        period.start().toIso8601String() + QLatin1Char(':') + period.end().toIso8601String();
    RateBuckets buckets;
    std::vector<int> bucketsOfNight;
    std::vector<std::size_t> bucketsEnd;
    bucketsOfNight.reserve(nightCount * 10);
    bucketsEnd.reserve(nightCount);
    for (std::size_t n = 0; n < nightCount; ++n) {
        const RateNight& night = nights[n];
        const auto add = [&](RateDimension dimension, std::int64_t slot, bool nonAdditive,
                             const auto& makeKey) {
            const int b = buckets.at(dimension, slot, makeKey);
            RateBucketFill& fill = buckets.fills[static_cast<std::size_t>(b)];
            if (fill.lists->nightKeys.empty()) {
                fill.firstCoverage = night.coverage;
            }
            fill.nonAdditive = fill.nonAdditive || nonAdditive;
            fill.total += night.amount;
            fill.exactNights += night.exact ? 1 : 0;
            fill.sameCoverage = fill.sameCoverage && night.coverage == fill.firstCoverage;
            fill.overlappingTags = fill.overlappingTags || night.tagCount > 1;
            fill.lists->nightKeys.push_back(static_cast<int>(n));
            fill.lineCount += nightLineCount[n];
            bucketsOfNight.push_back(b);
        };
        const QString& propertyId = properties.text(static_cast<std::size_t>(night.property));
        add(RateDimension::portfolio, 0, scope.nonAdditive(), [&] { return scope.portfolioId(); });
        add(RateDimension::property, night.property, false, [&] { return propertyId; });
        for (int g : groupsOfProperty[static_cast<std::size_t>(night.property)]) {
            add(RateDimension::propertyGroup, g, groupNonAdditive[static_cast<std::size_t>(g)],
                [&] { return groups[g].groupId(); });
        }
        add(RateDimension::calendarMonth, night.date.year() * 16 + night.date.month(), false,
            [&] { return isoText(night.date, false); });
        add(RateDimension::calendarYear, night.date.year(), false,
            [&] { return QString::number(night.date.year()); });
        const int weekday = isoWeekday(night.date);
        add(RateDimension::isoWeekday, weekday, false, [&] { return QString::number(weekday); });
        add(RateDimension::weekendClass, static_cast<std::int64_t>(night.weekendClass), false,
            [&] { return base::enumText(night.weekendClass); });
        add(RateDimension::nightlyProvenance, static_cast<std::int64_t>(night.coverage), false,
            [&] { return base::enumText(night.coverage); });
        add(RateDimension::comparisonPeriod, 0, false, [&] { return periodKey; });
        if (const std::vector<int>* ofNight = nightTags[n]) {
            for (int t : *ofNight) {
                add(RateDimension::dateTag, t, ofNight->size() > 1,
                    [&] { return tags[t].tagId(); });
            }
        }
        bucketsEnd.push_back(bucketsOfNight.size());
    }
    const auto forBucketsOf = [&](std::size_t night, const auto& visit) {
        const std::size_t begin = night == 0 ? 0 : bucketsEnd[night - 1];
        for (std::size_t i = begin; i < bucketsEnd[night]; ++i) {
            visit(buckets.fills[static_cast<std::size_t>(bucketsOfNight[i])]);
        }
    };

    // 6. The trace places of every bucket, each list filled in rank order so
    // that it comes out sorted and distinct.
    {
        for (RateBucketFill& fill : buckets.fills) {
            fill.lists->lines.reserve(fill.lineCount);
        }
        std::vector<std::size_t> lineAtRank(lineCount);
        for (std::size_t i = 0; i < lineCount; ++i) {
            lineAtRank[static_cast<std::size_t>(sorted.lineRank[i])] = i;
        }
        for (std::size_t rank = 0; rank < lineCount; ++rank) {
            forBucketsOf(
                static_cast<std::size_t>(nightOfLine[lineAtRank[rank]]),
                [&](RateBucketFill& fill) { fill.lists->lines.push_back(static_cast<int>(rank)); });
        }
        // Lines by stay rank, then by allocation (their walk order is by rank).
        const auto byRank = [&](const std::vector<int>& ranks, std::size_t rankCount) {
            std::vector<std::size_t> starts(rankCount + 1, 0);
            for (int rank : ranks) {
                ++starts[static_cast<std::size_t>(rank) + 1];
            }
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            std::vector<std::size_t> order(ranks.size());
            for (std::size_t i = 0; i < ranks.size(); ++i) {
                order[starts[static_cast<std::size_t>(ranks[i])]++] = i;
            }
            return order;
        };
        for (std::size_t i : byRank(sorted.stayRank, stays.size())) {
            const int rank = sorted.stayRank[i];
            forBucketsOf(static_cast<std::size_t>(nightOfLine[i]), [&](RateBucketFill& fill) {
                if (fill.lastStay != rank) {
                    fill.lastStay = rank;
                    fill.lists->stays.push_back(rank);
                }
            });
        }
        for (std::size_t i : byRank(sorted.allocation, static_cast<std::size_t>(kept.size()))) {
            const int rank = sorted.allocation[i];
            forBucketsOf(static_cast<std::size_t>(nightOfLine[i]), [&](RateBucketFill& fill) {
                std::vector<int>& ids = fill.lists->allocationResultIds;
                if (ids.empty() || ids.back() != rank) {
                    ids.push_back(rank);
                }
            });
        }
        std::vector<int> nightRules(nightCount);
        for (std::size_t n = 0; n < nightCount; ++n) {
            nightRules[n] = nights[n].ruleRank;
        }
        for (std::size_t n : byRank(nightRules, ruleRanks.size())) {
            const int rank = nightRules[n];
            forBucketsOf(n, [&](RateBucketFill& fill) {
                if (fill.lastRule != rank) {
                    fill.lastRule = rank;
                    fill.lists->weekendRuleIds.push_back(rank);
                }
            });
        }
    }

    // 7. The texts the traces refer to, each written once as JSON.
    auto texts = std::make_shared<RateTraceTexts>();
    texts->allocations = allocations;
    texts->weekendRules = rules;
    // The texts point into the allocations and rules the texts hold: those
    // lists share their elements with the ones ranked.
    rateFillColumn(texts->lines, lineRanks.inputs, lineRanks.block, lineRanks.places);
    rateFillColumn(texts->stays, stays.inputs, stays.block, stays.places);
    rateFillColumn(texts->weekendRuleIds, ruleRanks.inputs, ruleRanks.block, ruleRanks.places);
    {
        std::vector<const QString*> resultIds;
        resultIds.reserve(kept.size());
        for (const NightlyAllocation* allocation : kept) {
            resultIds.push_back(&allocation->resultId());
        }
        std::vector<int> places(resultIds.size());
        std::iota(places.begin(), places.end(), 0);
        rateFillColumn(texts->allocationResultIds, resultIds, rateTextBytes(resultIds), places);
    }
    {
        // ",\"<listing>:" once per listing; the date and the closing quote follow.
        std::vector<std::vector<char>> propertyJson(properties.size());
        for (std::size_t p = 0; p < properties.size(); ++p) {
            rateAppendJson(propertyJson[p], properties.text(p));
            propertyJson[p].back() = ':';
        }
        RateTextColumn& keys = texts->nightKeys;
        keys.json.reserve(nightCount * 32);
        keys.jsonEnds.reserve(nightCount);
        texts->nightProperties.reserve(nightCount);
        texts->nightDates.reserve(nightCount);
        for (const RateNight& night : nights) {
            const std::vector<char>& property =
                propertyJson[static_cast<std::size_t>(night.property)];
            keys.json.insert(keys.json.end(), property.begin(), property.end());
            const LocalDate& date = night.date;
            const char dateText[] = {
                static_cast<char>('0' + date.year() / 1000),
                static_cast<char>('0' + date.year() / 100 % 10),
                static_cast<char>('0' + date.year() / 10 % 10),
                static_cast<char>('0' + date.year() % 10),
                '-',
                static_cast<char>('0' + date.month() / 10),
                static_cast<char>('0' + date.month() % 10),
                '-',
                static_cast<char>('0' + date.day() / 10),
                static_cast<char>('0' + date.day() % 10),
                '"',
            };
            keys.json.insert(keys.json.end(), std::begin(dateText), std::end(dateText));
            keys.jsonEnds.push_back(static_cast<std::uint32_t>(keys.json.size()));
            // The listing text lives in a held allocation's line.
            texts->nightProperties.push_back(
                properties.textPointer(static_cast<std::size_t>(night.property)));
            texts->nightDates.push_back(night.date);
        }
    }
    std::shared_ptr<const RateTraceTexts> sharedTexts = std::move(texts);

    // 8. Buckets, sorted by dimension text, then key.
    struct RateBuilt {
        RateBucket bucket;
        const RateBucketFill* fill;
    };
    std::vector<RateBuilt> built;
    built.reserve(buckets.fills.size());
    for (const RateBucketFill& fill : buckets.fills) {
        ScalarResult<Money> revenue =
            fitsSigned64(fill.total)
                ? Money::fromMinorUnits(request.currency(), static_cast<std::int64_t>(fill.total))
                : scalarRejected(ScalarFailureCode::overflow, QStringLiteral("rate_bucket_sum"));
        if (!revenue) {
            return rateAnalyticsRejected(RateAnalyticsFailureCode::overflow, "rate_bucket_sum");
        }
        const auto count = static_cast<std::int64_t>(fill.lists->nightKeys.size());
        ExactRatio rate =
            ExactRatio::create(base::BigInteger(revenue->minorUnits()), count).value();
        ExactRatio coverageShare = ExactRatio::create(fill.exactNights, count).value();
        const LocalRateTarget* target = targetFor(request, fill.dimension, fill.key);
        std::optional<ExactRatio> variance;
        if (target) {
            variance = rate.subtract(target->targetMinorUnitsPerNight());
        }
        const QString bucketId =
            QStringLiteral("rate-bucket:") +
            fingerprintDigest(QString(request.analyticsId() + QLatin1Char(':') +
                                      base::enumText(fill.dimension) + QLatin1Char(':') + fill.key))
                .left(32);
        built.push_back(RateBuilt{
            RateBucket(bucketId, fill.dimension, fill.key, std::move(*revenue), count,
                       std::move(rate), std::move(coverageShare),
                       fill.sameCoverage ? fill.firstCoverage : NightlyAllocationCoverage::mixed,
                       fill.dimension == RateDimension::dateTag && fill.overlappingTags,
                       fill.nonAdditive, target ? std::optional(*target) : std::nullopt,
                       std::move(variance), RateBucketTrace(sharedTexts, fill.lists)),
            &fill});
    }
    std::sort(built.begin(), built.end(), [](const RateBuilt& a, const RateBuilt& b) {
        const QString dimensionA = base::enumText(a.bucket.dimension());
        const QString dimensionB = base::enumText(b.bucket.dimension());
        if (dimensionA != dimensionB) {
            return dimensionA < dimensionB;
        }
        return a.bucket.dimensionKey() < b.bucket.dimensionKey();
    });
    QList<RateBucket> resultBuckets;
    resultBuckets.reserve(static_cast<qsizetype>(built.size()));
    for (const RateBuilt& one : built) {
        resultBuckets.append(one.bucket);
    }

    // 9. Quality and warnings.
    RateAnalyticsQuality quality = RateAnalyticsQuality::complete;
    if (selection->incompleteExcluded) {
        quality = RateAnalyticsQuality::incomplete;
    } else if (nights.empty()) {
        quality = RateAnalyticsQuality::notApplicable;
    } else if (std::any_of(nights.cbegin(), nights.cend(), [](const RateNight& night) {
                   return night.coverage == NightlyAllocationCoverage::derived ||
                          night.coverage == NightlyAllocationCoverage::mixed;
               })) {
        quality = RateAnalyticsQuality::mixed;
    }
    QList<QString> warnings = rateWarnings(selection->incompleteExcluded, resultBuckets, scope);

    // 10. The fingerprint, streamed: the trace lists of large buckets are long.
    RateDigestStream digest;
    digest.raw(R"({"request":)");
    digest.json(base::JsonValue(request.toJson()));
    digest.raw(R"(,"quality":)");
    digest.json(base::JsonValue(base::enumText(quality)));
    digest.raw(R"(,"buckets":[)");
    bool firstBucket = true;
    for (const RateBuilt& one : built) {
        digest.raw(firstBucket ? "{" : ",{");
        firstBucket = false;
        bool firstMember = true;
        const base::JsonObject summary = one.bucket.toJsonWithoutTrace();
        for (const auto& [key, value] : summary.members()) {
            if (!firstMember) {
                digest.raw(",", 1);
            }
            firstMember = false;
            digest.json(base::JsonValue(key));
            digest.raw(":", 1);
            digest.json(value);
        }
        const RateTraceLists& lists = *one.fill->lists;
        digest.raw(firstMember ? R"("trace":{"line_ids":)" : R"(,"trace":{"line_ids":)");
        digest.array(sharedTexts->lines, lists.lines);
        digest.raw(R"(,"stay_ids":)");
        digest.array(sharedTexts->stays, lists.stays);
        digest.raw(R"(,"allocation_result_ids":)");
        digest.array(sharedTexts->allocationResultIds, lists.allocationResultIds);
        digest.raw(R"(,"night_keys":)");
        digest.array(sharedTexts->nightKeys, lists.nightKeys);
        digest.raw(R"(,"weekend_rule_ids":)");
        digest.array(sharedTexts->weekendRuleIds, lists.weekendRuleIds);
        digest.raw("}}");
    }
    digest.raw(R"(],"input_fingerprints":[)");
    for (std::size_t a = 0; a < kept.size(); ++a) {
        if (a > 0) {
            digest.raw(",", 1);
        }
        digest.text(kept[a]->resultFingerprint());
    }
    digest.raw(R"(],"exclusions":[)");
    for (qsizetype e = 0; e < selection->exclusions.size(); ++e) {
        if (e > 0) {
            digest.raw(",", 1);
        }
        digest.json(base::JsonValue(selection->exclusions[e].toJson()));
    }
    digest.raw(R"(],"warnings":[)");
    for (qsizetype w = 0; w < warnings.size(); ++w) {
        if (w > 0) {
            digest.raw(",", 1);
        }
        digest.json(base::JsonValue(warnings[w]));
    }
    digest.raw("]}");
    QString fingerprint = digest.finishHex();

    return RateAnalyticsResult(request, quality, std::move(resultBuckets), allocations,
                               std::move(*deduplicated), std::move(selection->exclusions),
                               std::move(warnings), std::move(fingerprint));
}

}  // namespace corvel::engine
