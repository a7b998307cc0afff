#include "host/copy_new_file.h"
#include "host/desktop_pdf_renderer.h"
#include "host/tests/pdf_fixtures.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

using brimwell::host::testing::PdfPageShape;

// One A4 page (595 x 842 points) of text lines and rules.
QByteArray benchA4Page() {
    return brimwell::host::testing::makePdf({PdfPageShape{595, 842, 0, 52}});
}

// The whole channel's work for one page: open, draw at edge 2000, put on
// white, encode as PNG. Compare with BM_PdftoppmA4PageAtEdge2000.
void BM_RenderA4PageAtEdge2000(benchmark::State& state) {
    const QByteArray pdf = benchA4Page();
    for (auto _ : state) {
        auto page = brimwell::host::DesktopPDFRenderer::render(pdf, 0, 2000);
        if (!page) {
            state.SkipWithError("the page did not render");
            return;
        }
        benchmark::DoNotOptimize(page->png.data());
    }
}
BENCHMARK(BM_RenderA4PageAtEdge2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `pdftoppm -scale-to 2000` on the same page, process start included, as the
// reference for the renderer (poppler-utils; skipped when it is not installed).
void BM_PdftoppmA4PageAtEdge2000(benchmark::State& state) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        state.SkipWithError("pdftoppm not found: install poppler-utils for this comparison");
        return;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(benchA4Page()) < 0) {
        state.SkipWithError("cannot write the page");
        return;
    }
    file.close();
    for (auto _ : state) {
        QProcess process;
        process.start(pdftoppm, {QStringLiteral("-scale-to"), QStringLiteral("2000"),
                                 file.fileName(), dir.filePath(QStringLiteral("out"))});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
    }
}
BENCHMARK(BM_PdftoppmA4PageAtEdge2000)->Unit(benchmark::kMillisecond)->UseRealTime();

long benchMaxResidentKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Saving a 1 GiB export: the copy streams 1 MiB at a time, so the process's
// peak memory grows by about that much, not by the file's size.
void BM_CopyNewFile1GiB(benchmark::State& state) {
    constexpr qint64 size = qint64(1) << 30;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("export.zip"));
    {
        QFile file(source);
        const QByteArray chunk(1 << 20, 'e');
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the source");
            return;
        }
        for (qint64 written = 0; written < size; written += chunk.size()) {
            file.write(chunk);
        }
    }
    const long before = benchMaxResidentKiB();
    int copies = 0;
    for (auto _ : state) {
        const QString destination = dir.filePath(QStringLiteral("saved-%1.zip").arg(copies++));
        if (!brimwell::host::copyNewFile(source, destination)) {
            state.SkipWithError("the copy failed");
            return;
        }
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(benchMaxResidentKiB() - before);
}
BENCHMARK(BM_CopyNewFile1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
