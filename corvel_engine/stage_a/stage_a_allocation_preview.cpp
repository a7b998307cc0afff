#include "corvel_engine/stage_a/stage_a_allocation_preview.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/scalars/scalar_bounds.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace corvel::engine {

namespace {

constexpr const char* kRecordAllocationPeriod = "not_applicable_record_allocation";

// A preview document as three runs of members: the request comes between the first two and
// the shares between the last two. The tree joins them; the text writes the runs and puts
// the request's own text and the shares, written straight to text, between them.
struct PreviewMemberRuns {
    base::JsonObject head;
    base::JsonObject middle;
    base::JsonObject tail;
};

PreviewMemberRuns previewMemberRuns(const StageAAllocationPreview& preview,
                                    bool includeFingerprint) {
    const StageAAllocationRequest& request = preview.request();
    PreviewMemberRuns runs;
    runs.head.insert(QStringLiteral("schema_version"), QStringLiteral("stage-a-preview-v1"));
    runs.head.insert(QStringLiteral("preview_id"), preview.previewId());
    runs.head.insert(QStringLiteral("input_fingerprint"), preview.inputFingerprint());
    if (includeFingerprint) {
        runs.head.insert(QStringLiteral("fingerprint"), preview.fingerprint());
    }

    const base::JsonObject& scope = request.targetSnapshot().toJson();
    runs.middle.insert(QStringLiteral("requested_scope"), scope);
    runs.middle.insert(QStringLiteral("resolved_scope"), scope);
    runs.middle.insert(QStringLiteral("requested_period"),
                       QString::fromLatin1(kRecordAllocationPeriod));
    runs.middle.insert(QStringLiteral("resolved_period"),
                       QString::fromLatin1(kRecordAllocationPeriod));
    runs.middle.insert(QStringLiteral("applicable_basis"), QStringLiteral("recorded_cost"));

    const std::optional<Money>& retained = preview.retainedAmount();
    const std::optional<Money>& privateExcluded = preview.privateExcludedAmount();
    base::JsonObject& tail = runs.tail;
    tail.insert(QStringLiteral("retained_amount"),
                retained ? base::JsonValue(retained->toJson()) : base::JsonValue());
    if (privateExcluded) {
        tail.insert(QStringLiteral("private_excluded_amount"), privateExcluded->toJson());
    }
    tail.insert(QStringLiteral("stable_remainder_order"),
                jsonTextList(preview.stableRemainderOrder()));
    tail.insert(QStringLiteral("remainder_winner_ids"), jsonTextList(preview.remainderWinnerIds()));
    base::JsonArray warningTexts;
    warningTexts.reserve(preview.warnings().size());
    for (const StageAWarningCode warning : preview.warnings()) {
        warningTexts.append(base::enumText(warning));
    }
    tail.insert(QStringLiteral("warnings"), std::move(warningTexts));
    tail.insert(QStringLiteral("retention_trace"),
                preview.retentionTrace() ? base::JsonValue(preview.retentionTrace()->toJson())
                                         : base::JsonValue());
    tail.insert(QStringLiteral("calculation_version"), request.calculationVersion().toJson());
    tail.insert(QStringLiteral("apportionment_version"), preview.apportionmentVersion().toJson());

    base::BigInteger allocated;
    for (const StageAShare& share : preview.shares()) {
        allocated += share.finalShare().bigMinorUnits();
    }
    base::JsonObject reconciliation;
    reconciliation.insert(QStringLiteral("original_minor_units"),
                          toDecimalText(request.originalAmount().bigMinorUnits()));
    reconciliation.insert(QStringLiteral("allocated_minor_units"), toDecimalText(allocated));
    reconciliation.insert(
        QStringLiteral("retained_minor_units"),
        retained ? toDecimalText(retained->bigMinorUnits()) : QStringLiteral("0"));
    if (privateExcluded) {
        reconciliation.insert(QStringLiteral("private_excluded_minor_units"),
                              toDecimalText(privateExcluded->bigMinorUnits()));
    }
    reconciliation.insert(QStringLiteral("original_counted_once"), true);
    reconciliation.insert(QStringLiteral("exact"), true);
    tail.insert(QStringLiteral("reconciliation"), std::move(reconciliation));
    return runs;
}

// Where a preview's text goes: to SHA-256 for the fingerprint, or counted, in pieces of about
// kPreviewChunk bytes; or into one text reserved at its exact size, counted first. A large
// preview's text is then never grown a doubling at a time, which would leave the allocator
// fresh pages to fault in and hand back to the system on every write.
class PreviewTextOut {
public:
    enum class Mode { digest, count, whole };

    explicit PreviewTextOut(Mode mode, base::Sha256* digest = nullptr)
        : mode_(mode), digest_(digest) {}

    QByteArray& buffer() { return buffer_; }
    void append(QByteArrayView bytes) {
        if (mode_ != Mode::whole && bytes.size() >= kPreviewChunk) {
            flush();
            consume(bytes);
            return;
        }
        buffer_.append(bytes);
        pieceDone();
    }
    // After bytes were written to buffer().
    void pieceDone() {
        if (mode_ != Mode::whole && buffer_.size() >= kPreviewChunk) {
            flush();
        }
    }
    void flush() {
        if (mode_ != Mode::whole) {
            consume(buffer_);
            buffer_.resize(0);
        }
    }
    // Every byte so far, when counting.
    qsizetype counted() const { return counted_ + buffer_.size(); }

private:
    static constexpr qsizetype kPreviewChunk = 1 << 15;

    void consume(QByteArrayView bytes) {
        counted_ += bytes.size();
        if (digest_ != nullptr) {
            digest_->update(bytes);
        }
    }

    Mode mode_;
    base::Sha256* digest_;
    QByteArray buffer_;
    qsizetype counted_ = 0;
};

// The compact texts of the three runs of members.
struct PreviewTextRuns {
    QByteArray head;
    QByteArray middle;
    QByteArray tail;
};

PreviewTextRuns previewTextRuns(const StageAAllocationPreview& preview, bool includeFingerprint) {
    const PreviewMemberRuns runs = previewMemberRuns(preview, includeFingerprint);
    return {base::writeCompactJson(base::JsonValue(runs.head)),
            base::writeCompactJson(base::JsonValue(runs.middle)),
            base::writeCompactJson(base::JsonValue(runs.tail))};
}

// The members of the non-empty object written as `run`, after `opening` in place of its
// brace, without the closing one.
void previewAppendMembers(PreviewTextOut& out, char opening, const QByteArray& run) {
    out.buffer().append(opening);
    out.append(QByteArrayView(run).sliced(1, run.size() - 2));
}

// Writers of one share's text through a cursor into room reserved for the whole share: an
// append per piece costs more than the bytes it adds.
template <std::size_t N>
char* previewPut(char* p, const char (&literal)[N]) {
    return std::copy(literal, literal + N - 1, p);
}

char* previewPutBytes(char* p, std::string_view bytes) {
    return std::copy(bytes.begin(), bytes.end(), p);
}

// At most six bytes per UTF-16 unit (\u00XX) and the quotes.
qsizetype previewStringRoom(const QString& text) {
    return 6 * text.size() + 2;
}

char* previewPutString(char* p, const QString& text) {
    char* const start = p;
    *p++ = '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit > 0x7e || unit == u'"' || unit == u'\\') {
            const QByteArray written = base::writeCompactJson(base::JsonValue(text));
            return std::copy(written.cbegin(), written.cend(), start);
        }
        *p++ = static_cast<char>(unit);
    }
    *p++ = '"';
    return p;
}

char* previewPutDecimal(char* p, const std::string& decimal) {
    *p++ = '"';
    p = previewPutBytes(p, decimal);
    *p++ = '"';
    return p;
}

char* previewPutInteger(char* p, std::int64_t value) {
    return std::to_chars(p, p + 20, value).ptr;
}

char* previewPutMoney(char* p, const Money& amount) {
    p = previewPut(p, "{\"minor_units\":\"");
    p = previewPutInteger(p, amount.minorUnits());
    p = previewPut(p, "\",\"currency_code\":");
    p = previewPutString(p, amount.currencyCode().text());
    *p++ = '}';
    return p;
}

// The text of StageAShare::toJson() for every share, without building the trees: a preview
// is written twice, and the shares are most of it.
void previewWriteShares(PreviewTextOut& text, const QList<StageAShare>& shares) {
    QByteArray& out = text.buffer();
    out.append('[');
    bool first = true;
    for (const StageAShare& share : shares) {
        const StageAShareTrace& trace = share.trace();
        const std::optional<ExactRatio>& percentage = share.enteredPercentage();
        const std::string weight =
            share.enteredWeight() ? share.enteredWeight()->toStdString() : std::string();
        const std::string percentageNumerator =
            percentage ? percentage->numerator().toStdString() : std::string();
        const std::string percentageDenominator =
            percentage ? percentage->denominator().toStdString() : std::string();
        const std::string quotaNumerator = share.exactQuotaNumerator().toStdString();
        const std::string quotaDenominator = share.exactQuotaDenominator().toStdString();
        const std::string floorMagnitude = share.floorMagnitudeMinorUnits().toStdString();
        const std::string remainder = share.fractionalRemainderNumerator().toStdString();
        const std::string_view method = CompactJsonBuilder::wireText(trace.method());
        // The keys, punctuation, integers and nulls take under 600 bytes.
        const qsizetype room =
            1024 + previewStringRoom(share.allocationLineId()) +
            previewStringRoom(share.propertyId()) +
            previewStringRoom(share.finalShare().currencyCode().text()) +
            (share.enteredFixedAmount()
                 ? previewStringRoom(share.enteredFixedAmount()->currencyCode().text())
                 : 0) +
            previewStringRoom(trace.originalExpenseId()) +
            previewStringRoom(trace.targetSnapshotId()) + previewStringRoom(trace.propertyId()) +
            previewStringRoom(trace.reasonCode()) +
            static_cast<qsizetype>(weight.size() + percentageNumerator.size() +
                                   percentageDenominator.size() + quotaNumerator.size() +
                                   quotaDenominator.size() + floorMagnitude.size() +
                                   remainder.size() + method.size());
        const qsizetype start = out.size();
        out.resize(start + room);
        char* p = out.data() + start;
        if (!first) {
            *p++ = ',';
        }
        first = false;
        p = previewPut(p, "{\"allocation_line_id\":");
        p = previewPutString(p, share.allocationLineId());
        p = previewPut(p, ",\"property_id\":");
        p = previewPutString(p, share.propertyId());
        p = previewPut(p, ",\"position\":");
        p = previewPutInteger(p, share.position());
        p = previewPut(p, ",\"final_share\":");
        p = previewPutMoney(p, share.finalShare());
        p = previewPut(p, ",\"entered_weight\":");
        p = share.enteredWeight() ? previewPutDecimal(p, weight) : previewPut(p, "null");
        p = previewPut(p, ",\"entered_percentage\":");
        if (percentage) {
            p = previewPut(p, "{\"numerator\":");
            p = previewPutDecimal(p, percentageNumerator);
            p = previewPut(p, ",\"denominator\":");
            p = previewPutDecimal(p, percentageDenominator);
            *p++ = '}';
        } else {
            p = previewPut(p, "null");
        }
        p = previewPut(p, ",\"entered_fixed_amount\":");
        p = share.enteredFixedAmount() ? previewPutMoney(p, *share.enteredFixedAmount())
                                       : previewPut(p, "null");
        p = previewPut(p, ",\"exact_quota\":{\"numerator\":");
        p = previewPutDecimal(p, quotaNumerator);
        p = previewPut(p, ",\"denominator\":");
        p = previewPutDecimal(p, quotaDenominator);
        p = previewPut(p, "},\"floor_magnitude_minor_units\":");
        p = previewPutDecimal(p, floorMagnitude);
        p = previewPut(p, ",\"fractional_remainder_numerator\":");
        p = previewPutDecimal(p, remainder);
        p = previewPut(p, ",\"received_remainder_unit\":");
        p = share.receivedRemainderUnit() ? previewPut(p, "true") : previewPut(p, "false");
        p = previewPut(p, ",\"trace\":{\"original_expense_id\":");
        p = previewPutString(p, trace.originalExpenseId());
        p = previewPut(p, ",\"target_snapshot_id\":");
        p = previewPutString(p, trace.targetSnapshotId());
        p = previewPut(p, ",\"property_id\":");
        p = previewPutString(p, trace.propertyId());
        p = previewPut(p, ",\"method\":\"");
        p = previewPutBytes(p, method);
        p = previewPut(p, "\",\"reason_code\":");
        p = previewPutString(p, trace.reasonCode());
        p = previewPut(p, "}}");
        out.resize(p - out.constData());
        text.pieceDone();
    }
    out.append(']');
}

// The compact text of the document, written from the fields on each call with the request's
// own text in place: a plan of thousands of previews keeps no document trees.
void previewWriteText(const StageAAllocationPreview& preview, const PreviewTextRuns& runs,
                      PreviewTextOut& out) {
    previewAppendMembers(out, '{', runs.head);
    out.buffer().append(",\"request\":");
    out.append(preview.request().toCanonicalJson());
    previewAppendMembers(out, ',', runs.middle);
    out.buffer().append(",\"shares\":");
    previewWriteShares(out, preview.shares());
    previewAppendMembers(out, ',', runs.tail);
    out.buffer().append('}');
    out.flush();
}

}  // namespace

StageAAllocationPreview StageAAllocationPreview::withFingerprint(QString fingerprint) const {
    StageAAllocationPreview copy = *this;
    copy.fingerprint_ = std::move(fingerprint);
    return copy;
}

base::JsonObject StageAAllocationPreview::toJson(bool includeFingerprint) const {
    PreviewMemberRuns runs = previewMemberRuns(*this, includeFingerprint);
    base::JsonObject json = std::move(runs.head);
    json.insert(QStringLiteral("request"), request_.toJson());
    for (const base::JsonObject::Member& member : runs.middle.members()) {
        json.insert(member.first, member.second);
    }
    base::JsonArray shares;
    shares.reserve(shares_.size());
    for (const StageAShare& share : shares_) {
        shares.append(share.toJson());
    }
    json.insert(QStringLiteral("shares"), std::move(shares));
    for (const base::JsonObject::Member& member : runs.tail.members()) {
        json.insert(member.first, member.second);
    }
    return json;
}

QByteArray StageAAllocationPreview::toCanonicalJson() const {
    const PreviewTextRuns runs = previewTextRuns(*this, true);
    PreviewTextOut counter(PreviewTextOut::Mode::count);
    previewWriteText(*this, runs, counter);
    PreviewTextOut out(PreviewTextOut::Mode::whole);
    out.buffer().reserve(counter.counted());
    previewWriteText(*this, runs, out);
    return std::move(out.buffer());
}

QString StageAAllocationPreview::computeFingerprint() const {
    base::Sha256 digest;
    PreviewTextOut out(PreviewTextOut::Mode::digest, &digest);
    previewWriteText(*this, previewTextRuns(*this, false), out);
    return base::toLowerHex(digest.finish());
}

}  // namespace corvel::engine
