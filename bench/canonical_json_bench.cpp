#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <benchmark/benchmark.h>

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

void BM_CanonicalDecode(benchmark::State& state) {
    static const QByteArray bytes = *canonicalBytes(canonicalDocument());
    for (auto _ : state) {
        auto decoded = decodeCanonical(bytes);
        if (!decoded) {
            state.SkipWithError("the bytes did not decode");
            return;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_CanonicalDecode)->Unit(benchmark::kMillisecond);

}  // namespace
