#include "corvel_base/json/json.h"

#include <benchmark/benchmark.h>

namespace {

using namespace corvel::base;

// Booking-like records: short ASCII and non-ASCII strings, integers, a real,
// a nested list and a nested object, until the compact text reaches targetBytes.
JsonValue makeDocument(qsizetype targetBytes) {
    static const char* const kGuests[] = {"Anna Müller",  "José Álvarez", "李雷",
                                          "Chloé Dubois", "Oliver Smith", "Zoë O'Brien 🏡"};
    JsonArray bookings;
    qsizetype writtenBytes = 0;
    for (int i = 0; writtenBytes < targetBytes; ++i) {
        JsonArray nights;
        for (int n = 0; n < 7; ++n) {
            nights.append(std::int64_t{20'000 + ((i * 37 + n * 11) % 9'000)});
        }
        JsonObject booking{
            {"id", QStringLiteral("bk-%1").arg(1'000'000 + i)},
            {"property", QStringLiteral("Chalet %1, Rue du Lac").arg(i % 97)},
            {"guest", kGuests[i % 6]},
            {"checkIn", QStringLiteral("2024-%1-%2")
                            .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
            {"nightsMinor", nights},
            {"feeMinor", std::int64_t{4'500 + i % 700}},
            {"taxRate", 0.055 + (i % 5) * 0.01},
            {"source", JsonObject{{"channel", i % 3 == 0 ? "direct" : "agency"},
                                  {"reference", QStringLiteral("R%1").arg(i * 7919)},
                                  {"confirmed", i % 4 != 0}}},
            {"note", i % 5 == 0 ? JsonValue("Late arrival\n\"key in box\"") : JsonValue()},
        };
        writtenBytes += writeCompactJson(booking).size() + 1;
        bookings.append(std::move(booking));
    }
    return JsonValue(std::move(bookings));
}

const JsonValue& document1MiB() {
    static const JsonValue document = makeDocument(1 << 20);
    return document;
}

void BM_JsonWriteCompact(benchmark::State& state) {
    const JsonValue& document = document1MiB();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = writeCompactJson(document);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JsonWriteCompact)->Unit(benchmark::kMillisecond);

void BM_JsonWriteSorted(benchmark::State& state) {
    const JsonValue& document = document1MiB();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = writeSortedJson(document);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_JsonWriteSorted)->Unit(benchmark::kMillisecond);

void readBenchmark(benchmark::State& state, const QByteArray& text) {
    JsonReadOptions options;
    options.maxBytes = text.size();
    for (auto _ : state) {
        auto value = readJson(text, options);
        if (!value) {
            state.SkipWithError("the document did not read back");
            return;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_JsonRead(benchmark::State& state) {
    static const QByteArray text = writeCompactJson(document1MiB());
    readBenchmark(state, text);
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

// The default size bound of the reader.
void BM_JsonRead16MiB(benchmark::State& state) {
    static const QByteArray text = writeCompactJson(makeDocument(16 << 20)).left(16 << 20);
    static const QByteArray whole = [] {
        // Cut at a record boundary so that the text stays valid.
        const qsizetype cut = text.lastIndexOf(",{\"id\"");
        return text.left(cut) + "]";
    }();
    readBenchmark(state, whole);
}
BENCHMARK(BM_JsonRead16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
