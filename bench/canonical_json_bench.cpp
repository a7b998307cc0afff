#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include <time.h>

namespace {

using namespace corvel::sync;

// Sync-record-like maps: short ASCII and non-ASCII texts, decimal amounts as text,
// a nested list and map, until the canonical bytes come close to the size bound.
CanonicalValue makeCanonicalDocument(qsizetype targetBytes) {
    static const char* const kGuests[] = {"Anna Müller",  "José Álvarez", "李雷",
                                          "Chloé Dubois", "Oliver Smith", "Zoë O'Brien 🏡"};
    CanonicalList records;
    qsizetype writtenBytes = 0;
    for (int i = 0; writtenBytes < targetBytes; ++i) {
        CanonicalList nights;
        for (int n = 0; n < 7; ++n) {
            nights.append(QString::number(20'000 + ((i * 37 + n * 11) % 9'000)));
        }
        CanonicalMap record{
            {"record_id", QStringLiteral("bk-%1").arg(1'000'000 + i)},
            {"property", QStringLiteral("Chalet %1, Rue du Lac").arg(i % 97)},
            {"guest", kGuests[i % 6]},
            {"nights_minor", nights},
            {"fee_minor", QString::number(4'500 + i % 700)},
            {"source", CanonicalMap{{"channel", i % 3 == 0 ? "direct" : "agency"},
                                    {"confirmed", i % 4 != 0}}},
            {"note",
             i % 5 == 0 ? CanonicalValue("Late arrival\n\"key in box\"\t") : CanonicalValue()},
        };
        writtenBytes += canonicalBytes(record)->size() + 1;
        records.append(std::move(record));
    }
    return CanonicalValue(CanonicalMap{{"records", std::move(records)}});
}

const CanonicalValue& canonicalDocument() {
    static const CanonicalValue document = makeCanonicalDocument(1'000'000);
    return document;
}

double threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// The limit each canonical path is measured against: SHA-256 of the same bytes through the
// project's wrapper, in CPU seconds per digest (the best of several runs: the machine may be
// busy).
double sha256CpuSeconds(const QByteArray& bytes) {
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 30; ++run) {
        const double start = threadCpuSeconds();
        auto digest = corvel::base::Sha256::digest(bytes);
        benchmark::DoNotOptimize(digest);
        best = std::min(best, threadCpuSeconds() - start);
    }
    return best;
}

// Runs the benchmark loop and sets "of_sha256", the fraction of SHA-256's speed on the same bytes
// that the body reaches (0.25: a quarter of its bytes per second).
template <typename Body>
void runAgainstSha256(benchmark::State& state, const QByteArray& bytes, Body body) {
    const double limit = sha256CpuSeconds(bytes);
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        if (!body()) {
            return;
        }
    }
    const double perIteration =
        (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["of_sha256"] = limit / perIteration;
}

const QByteArray& canonicalDocumentBytes() {
    static const QByteArray bytes = *canonicalBytes(canonicalDocument());
    return bytes;
}

void BM_CanonicalEncode(benchmark::State& state) {
    const CanonicalValue& document = canonicalDocument();
    qsizetype bytes = 0;
    for (auto _ : state) {
        auto encoded = canonicalBytes(document);
        if (!encoded) {
            state.SkipWithError("the document has no canonical bytes");
            return;
        }
        bytes = encoded->size();
        benchmark::DoNotOptimize(encoded->constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_CanonicalEncode)->Unit(benchmark::kMillisecond);

// What a sender does with a record: its canonical bytes, hashed under a purpose.
void BM_CanonicalBytesAndDigest(benchmark::State& state) {
    const CanonicalValue& document = canonicalDocument();
    runAgainstSha256(state, canonicalDocumentBytes(), [&] {
        auto digest = contentDigest(u"operation", document);
        if (!digest) {
            state.SkipWithError("the document has no content digest");
            return false;
        }
        benchmark::DoNotOptimize(digest->constData());
        return true;
    });
}
BENCHMARK(BM_CanonicalBytesAndDigest)->Unit(benchmark::kMillisecond);

// The limit of the two rows here: SHA-256 of the document's canonical bytes.
void BM_CanonicalSha256Limit(benchmark::State& state) {
    const QByteArray& bytes = canonicalDocumentBytes();
    for (auto _ : state) {
        auto digest = corvel::base::Sha256::digest(bytes);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_CanonicalSha256Limit)->Unit(benchmark::kMillisecond);

void BM_CanonicalDecode(benchmark::State& state) {
    const QByteArray& bytes = canonicalDocumentBytes();
    runAgainstSha256(state, bytes, [&] {
        auto decoded = decodeCanonical(bytes);
        if (!decoded) {
            state.SkipWithError("the bytes did not decode");
            return false;
        }
        benchmark::DoNotOptimize(decoded);
        return true;
    });
}
BENCHMARK(BM_CanonicalDecode)->Unit(benchmark::kMillisecond);

}  // namespace
