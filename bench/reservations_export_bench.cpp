#include "allocation_counter.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/certified_import_profile_catalog.h"
#include "corvel_workflows/imports/csv/csv_byte_decoder.h"
#include "corvel_workflows/imports/csv/csv_profile_parser.h"
#include "corvel_workflows/imports/csv/deterministic_import_csv_analyzer.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QStringList>

#include <ctime>
#include <optional>
#include <stdexcept>

namespace {

using namespace corvel::workflows;

constexpr int kExportRows = 188000;

// The reservations export that bench/reservations_csv_python_baseline.py generates by the same
// rule (the label shows the start of its SHA-256 to compare with the script's): a BOM, CRLF line
// ends, guest and contact columns, quoted listing names with a comma or doubled quotes.
QByteArray reservationsExport() {
    static const QByteArray exportBytes = [] {
        const char* const listings[] = {"Cozy Loft",   "\"Loft, Riverside\"",
                                        "Cabin 2",     "Harbor View",
                                        "Garden Flat", "\"Studio \"\"Blue\"\"\"",
                                        "Dune House",  "Mill Room",
                                        "Old Barn",    "Lake Suite",
                                        "Pine Hut",    "Attic"};
        QByteArray text;
        text.reserve(21 << 20);
        text +=
            "\xEF\xBB\xBF"
            "Confirmation code,Status,Guest name,Contact,# of adults,# of children,"
            "# of infants,Start date,End date,# of nights,Booked,Listing,Earnings\r\n";
        for (int i = 0; i < kExportRows; ++i) {
            const auto n = static_cast<unsigned long long>(i);
            const int month = 1 + i % 12;
            const int day = 1 + (i / 12) % 20;
            const int nights = 1 + i % 7;
            text += "HM" + QByteArray::number(
                               static_cast<qulonglong>((n * 2654435761ULL) % (1ULL << 32)), 16)
                               .toUpper()
                               .rightJustified(8, '0');
            text += i % 50 == 0 ? ",Canceled by guest" : i % 7 == 0 ? ",Confirmed" : ",Past guest";
            text += ",Guest Name " + QByteArray::number(i);
            text += ",+1 555-" + QByteArray::number(i * 37 % 10000).rightJustified(4, '0');
            text += "," + QByteArray::number(1 + i % 4) + "," + QByteArray::number(i % 3) + ",0";
            text += "," + QByteArray::number(month) + "/" + QByteArray::number(day) + "/2024";
            text +=
                "," + QByteArray::number(month) + "/" + QByteArray::number(day + nights) + "/2024";
            text += "," + QByteArray::number(nights);
            text += "," + QByteArray::number(1 + (i + 5) % 12) + "/" +
                    QByteArray::number(1 + i % 28) + "/2023";
            text += ",";
            text += listings[i % 12];
            text += ",$" + QByteArray::number(50 + (n * 7919) % 2000) + "." +
                    QByteArray::number(i % 100).rightJustified(2, '0');
            text += "\r\n";
        }
        return text;
    }();
    return exportBytes;
}

QList<CsvImportProfile> benchProfiles() {
    auto profiles = CertifiedImportProfileCatalog::builtIn().currentDetectionProfiles();
    if (!profiles) {
        throw std::runtime_error("the certified catalogue is invalid");
    }
    return *profiles;
}

void labelWithExport(benchmark::State& state, const QByteArray& bytes) {
    state.SetLabel(("sha256 " + corvel::base::Sha256::hexDigest(bytes).left(12)).toStdString());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kExportRows);
}

// CPU time of the whole process, every thread together, in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The analysis the wizard runs on a picked file: decode, detect, parse, normalise every row.
// Compare with bench/reservations_csv_python_baseline.py (Python's csv reader alone on the same
// file); the goal is at least ten times faster. The work is spread over the cores: on a busy
// machine the time follows the CPU time of all threads ("process_cpu_ms", per analysis) more
// than the cores' number.
void BM_ReservationsExportAnalysis(benchmark::State& state) {
    ImportCsvAnalysisRequest request;
    request.document = reservationsExport();
    request.profiles = benchProfiles();
    request.maxBytes = 20971520;
    // The previous result is released outside the timing: the wizard keeps its analysis.
    std::optional<ImportCsvAnalysis> analysis;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        analysis.reset();
        state.ResumeTiming();
        const double cpuBefore = processCpuMs();
        analysis = DeterministicImportCsvAnalyzer().analyze(request);
        cpuMs += processCpuMs() - cpuBefore;
        if (analysis->rows.size() != kExportRows || !analysis->resultCodes.isEmpty()) {
            state.SkipWithError("the export did not analyse cleanly");
            return;
        }
        benchmark::DoNotOptimize(*analysis);
    }
    state.counters["process_cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    labelWithExport(state, request.document);
}
BENCHMARK(BM_ReservationsExportAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the analysis above allocates per row, and what its result keeps per row, counted on every
// thread through the allocator. Not a timing: the counters slow the allocator down.
void BM_ReservationsExportAnalysisMemory(benchmark::State& state) {
    ImportCsvAnalysisRequest request;
    request.document = reservationsExport();
    request.profiles = benchProfiles();
    request.maxBytes = 20971520;
    std::optional<ImportCsvAnalysis> analysis;
    BenchAllocationCounts counts;
    for (auto _ : state) {
        analysis.reset();
        startCountingAllocations();
        analysis = DeterministicImportCsvAnalyzer().analyze(request);
        counts = stopCountingAllocations();
        if (analysis->rows.size() != kExportRows || !analysis->resultCodes.isEmpty()) {
            state.SkipWithError("the export did not analyse cleanly");
            return;
        }
        benchmark::DoNotOptimize(*analysis);
    }
    state.counters["allocated_bytes_per_row"] =
        static_cast<double>(counts.allocatedBytes) / kExportRows;
    state.counters["allocations_per_row"] = static_cast<double>(counts.allocations) / kExportRows;
    state.counters["kept_bytes_per_row"] = static_cast<double>(counts.heldBytes) / kExportRows;
    labelWithExport(state, request.document);
}
BENCHMARK(BM_ReservationsExportAnalysisMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The share of decoding and parsing in the analysis above.
void BM_ReservationsExportDecodeAndParse(benchmark::State& state) {
    const QByteArray bytes = reservationsExport();
    const QList<CsvImportProfile> profiles = benchProfiles();
    for (auto _ : state) {
        const CsvSourceDecodeOutcome decoded =
            CsvByteDecoder().decode(bytes, nullptr, 20971520, {});
        const CsvProfileParseOutcome parsed =
            CsvProfileParser().parse(nullptr, {}, profiles, *decoded.source());
        if (!parsed.document || parsed.document->rowCount() != kExportRows) {
            state.SkipWithError("the export did not parse");
            return;
        }
        benchmark::DoNotOptimize(parsed);
    }
    labelWithExport(state, bytes);
}
BENCHMARK(BM_ReservationsExportDecodeAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
