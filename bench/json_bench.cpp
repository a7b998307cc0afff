#include "corvel_base/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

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

const QByteArray& text1MiB() {
    static const QByteArray text = writeCompactJson(document1MiB());
    return text;
}

// The limit each JSON benchmark is measured against: copying its bytes into a new buffer of
// the same size. Seconds per copy, the median of a few, so that a copy that lost its time slice
// to other work on the machine does not count.
double memcpySeconds(const QByteArray& bytes) {
    std::vector<double> seconds;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QByteArray copy(bytes.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        benchmark::DoNotOptimize(copy.constData());
        benchmark::ClobberMemory();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + 7, seconds.end());
    return seconds[7];
}

// Reports the benchmark's speed as a share of memcpy's on the same bytes, and memcpy's own
// speed. "of_memcpy" is memcpy's seconds per copy, counted once per iteration over the
// benchmark's own (CPU) time: the benchmark's bytes per second over memcpy's, so 0.25 means a
// quarter of memcpy's speed. The reporter prints it with the "/s" it gives every rate.
void reportAgainstMemcpy(benchmark::State& state, const QByteArray& bytes, double copySeconds) {
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["of_memcpy"] =
        benchmark::Counter(copySeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["memcpy_bytes_per_second"] =
        benchmark::Counter(static_cast<double>(bytes.size()) / copySeconds);
}

void BM_JsonMemcpy(benchmark::State& state) {
    const QByteArray& text = text1MiB();
    for (auto _ : state) {
        QByteArray copy(text.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), text.constData(), static_cast<std::size_t>(text.size()));
        benchmark::DoNotOptimize(copy.constData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonMemcpy)->Unit(benchmark::kMillisecond);

template <QByteArray (*Write)(const JsonValue&)>
void writeBenchmark(benchmark::State& state) {
    const JsonValue& document = document1MiB();
    const QByteArray expected = Write(document);
    const double copySeconds = memcpySeconds(expected);
    for (auto _ : state) {
        const QByteArray text = Write(document);
        benchmark::DoNotOptimize(text.constData());
    }
    reportAgainstMemcpy(state, expected, copySeconds);
    state.counters["bytes"] = static_cast<double>(expected.size());
}

void BM_JsonWriteCompact(benchmark::State& state) {
    writeBenchmark<writeCompactJson>(state);
}
BENCHMARK(BM_JsonWriteCompact)->Unit(benchmark::kMillisecond);

void BM_JsonWriteSorted(benchmark::State& state) {
    writeBenchmark<writeSortedJson>(state);
}
BENCHMARK(BM_JsonWriteSorted)->Unit(benchmark::kMillisecond);

void readBenchmark(benchmark::State& state, const QByteArray& text) {
    const double copySeconds = memcpySeconds(text);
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
    reportAgainstMemcpy(state, text, copySeconds);
}

void BM_JsonRead(benchmark::State& state) {
    readBenchmark(state, text1MiB());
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
