#include "bench_workspace.h"
#include "corvel_base/crypto/sha256.h"
#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/replica/shared_income_value_v1.h"
#include "corvel_data/replica/shared_income_writer_v1.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using corvel::data::SharedIncomeFamilyV1;
using corvel::data::SharedIncomeValueV1;
using corvel::domain::DomainId;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using IncomeBenchKind = SharedIncomeValueV1::Kind;

constexpr int incomeBenchStays = 20000;
constexpr int incomeBenchLinesPerStay = 3;

// A new workspace with one USD listing, copied from a template made once so that each writing
// run starts from an empty database without paying for the schema.
struct IncomeBenchWorkspace {
    std::unique_ptr<corvel::data::PortfolioDatabaseGateway> gateway;
    std::optional<DomainId> portfolioId;
    std::optional<DomainId> listingId;

    const DomainId& portfolio() const { return *portfolioId; }
    const DomainId& listing() const { return *listingId; }

    bool open(const QString& path) {
        gateway = corvel::bench::openBenchWorkspace(path);
        if (!gateway) {
            return false;
        }
        auto& connection = gateway->database().connection();
        portfolioId = DomainId::tryParse(
            connection.scalar<QString>("SELECT id FROM portfolios WHERE is_active = 1")
                .value()
                .value_or(QString()));
        if (!portfolioId) {
            return false;
        }
        const auto existing = connection.scalar<QString>("SELECT id FROM properties").value();
        if (existing) {
            listingId = DomainId::tryParse(*existing);
            return listingId.has_value();
        }
        const auto created = gateway->scopes().createProperty({
            .portfolioId = portfolio(),
            .displayName = QStringLiteral("Lake cabin"),
            .currencyCode = QStringLiteral("USD"),
            .timeZoneId = QStringLiteral("America/Chicago"),
            .correlationId = gateway->idGenerator().next(),
            .time = corvel::domain::Instant::parse(u"2025-06-01T00:00:00.000Z").value(),
        });
        if (!created.isSuccess()) {
            return false;
        }
        listingId = created.value().id;
        return true;
    }
};

// 20,000 stays of three nights, each with an accommodation, a cleaning and a tax line.
std::optional<SharedIncomeFamilyV1> incomeBenchFamily(IncomeBenchWorkspace& workspace) {
    const QString at = QStringLiteral("2025-06-05T10:00:00.000Z");
    const QString portfolio = workspace.portfolio().text();
    const QString listing = workspace.listing().text();
    QList<SharedIncomeValueV1> values;
    values.reserve(incomeBenchStays * (1 + incomeBenchLinesPerStay));
    const char* const components[] = {"accommodation", "cleaningFee", "tax"};
    const char* const amounts[] = {"30000", "5000", "1200"};
    for (int index = 0; index < incomeBenchStays; ++index) {
        const QString stay = workspace.gateway->idGenerator().next().text();
        auto decoded = SharedIncomeValueV1::decodeKind(
            IncomeBenchKind::stay,
            CanonicalMap{{"codec_version", "1"},
                         {"id", stay},
                         {"portfolio_id", portfolio},
                         {"property_id", listing},
                         {"check_in_date", "2025-06-01"},
                         {"check_out_date", "2025-06-04"},
                         {"accommodation_amount_minor", "30000"},
                         {"currency_code", "USD"},
                         {"source_kind", "import"},
                         {"source_key", QStringLiteral("reservation-%1").arg(index)},
                         {"source_fingerprint", CanonicalValue()},
                         {"import_link_key", CanonicalValue()},
                         {"review_state", "confirmed"},
                         {"nightly_breakdown_state", "incomplete"},
                         {"active_nightly_version", CanonicalValue()},
                         {"created_at", at},
                         {"updated_at", at},
                         {"archived_at", CanonicalValue()}});
        if (!decoded) {
            return std::nullopt;
        }
        values << std::move(*decoded);
        for (int line = 0; line < incomeBenchLinesPerStay; ++line) {
            auto transaction = SharedIncomeValueV1::decodeKind(
                IncomeBenchKind::incomeTransaction,
                CanonicalMap{{"codec_version", "1"},
                             {"id", workspace.gateway->idGenerator().next().text()},
                             {"portfolio_id", portfolio},
                             {"property_id", listing},
                             {"stay_id", stay},
                             {"transaction_date", "2025-06-04"},
                             {"service_start_date", CanonicalValue()},
                             {"service_end_date", CanonicalValue()},
                             {"amount_minor", amounts[line]},
                             {"currency_code", "USD"},
                             {"component_kind", components[line]},
                             {"source_kind", "import"},
                             {"source_key", QStringLiteral("row-%1-%2").arg(index).arg(line)},
                             {"source_fingerprint", CanonicalValue()},
                             {"import_link_key", CanonicalValue()},
                             {"review_state", "confirmed"},
                             {"created_at", at},
                             {"updated_at", at},
                             {"archived_at", CanonicalValue()}});
            if (!transaction) {
                return std::nullopt;
            }
            values << std::move(*transaction);
        }
    }
    auto family = SharedIncomeFamilyV1::create(workspace.portfolio(), std::move(values));
    return family ? std::optional(std::move(*family)) : std::nullopt;
}

// The bytes each value digest hashes: the digest prefix and the canonical bytes of
// {"entity", "value"}.
QList<QByteArray> incomeBenchDigestInputs(const SharedIncomeFamilyV1& family) {
    QList<QByteArray> inputs;
    for (const SharedIncomeValueV1& value : family.values()) {
        CanonicalMap subject{{"entity", value.entity()}, {"value", value.content()}};
        inputs << corvel::sync::signingBytes(u"income_value", subject).value();
    }
    return inputs;
}

std::int64_t incomeBenchByteCount(const QList<QByteArray>& inputs) {
    std::int64_t bytes = 0;
    for (const QByteArray& input : inputs) {
        bytes += input.size();
    }
    return bytes;
}

// Writes the family with the replica writer inside one transaction.
bool incomeBenchWrite(IncomeBenchWorkspace& workspace, const SharedIncomeFamilyV1& family) {
    auto& connection = workspace.gateway->database().connection();
    corvel::data::runStatement(connection, "BEGIN IMMEDIATE");
    corvel::data::SyncTransaction transaction(workspace.gateway->database());
    try {
        corvel::data::SharedIncomeWriterV1().materialize(*workspace.gateway, transaction, family);
    } catch (...) {
        corvel::data::runStatement(connection, "ROLLBACK");
        return false;
    }
    corvel::data::runStatement(connection, "COMMIT");
    return true;
}

// The same rows as plain inserts in one transaction, as a repository would store them.
void incomeBenchInsert(IncomeBenchWorkspace& workspace, const SharedIncomeFamilyV1& family) {
    auto& connection = workspace.gateway->database().connection();
    // Parents first, as a repository inserts them.
    QList<const SharedIncomeValueV1*> ordered;
    for (const IncomeBenchKind kind : {IncomeBenchKind::stay, IncomeBenchKind::incomeTransaction}) {
        for (const SharedIncomeValueV1& value : family.values()) {
            if (value.kind() == kind) {
                ordered << &value;
            }
        }
    }
    corvel::data::runStatement(connection, "BEGIN IMMEDIATE");
    for (const SharedIncomeValueV1* row : ordered) {
        const SharedIncomeValueV1& value = *row;
        const QStringList& fields = SharedIncomeValueV1::fieldsOf(value.kind());
        QVariantList arguments;
        for (const QString& field : fields) {
            const CanonicalValue held = value.content().value(field);
            if (held.isNull()) {
                arguments << QVariant();
            } else if (field.endsWith(u"amount_minor")) {
                arguments << QVariant(held.toString()->toLongLong());
            } else {
                arguments << QVariant(*held.toString());
            }
        }
        corvel::data::runStatement(
            connection,
            (QStringLiteral("INSERT INTO ") + value.entity() + QStringLiteral(" (") +
             fields.join(u',') + QStringLiteral(") VALUES (") +
             QString::fromLatin1(corvel::data::placeholders(fields.size())) + u')')
                .toUtf8(),
            arguments);
    }
    corvel::data::runStatement(connection, "COMMIT");
}

// The state every income benchmark shares: a template workspace and the family of its listing,
// and a seeded copy for the captures.
struct IncomeBenchSetup {
    QTemporaryDir directory;
    QString templatePath = directory.filePath(QStringLiteral("template.sqlite3"));
    std::optional<SharedIncomeFamilyV1> family;
    IncomeBenchWorkspace seeded;
    int copies = 0;

    IncomeBenchSetup() {
        IncomeBenchWorkspace workspace;
        if (!workspace.open(templatePath)) {
            return;
        }
        family = incomeBenchFamily(workspace);
        workspace.gateway->dispose();
        workspace.gateway.reset();
        if (family) {
            if (!fresh(seeded) || !incomeBenchWrite(seeded, *family)) {
                family.reset();
            }
        }
    }

    bool fresh(IncomeBenchWorkspace& workspace) {
        const QString path = directory.filePath(QStringLiteral("copy-%1.sqlite3").arg(++copies));
        return QFile::copy(templatePath, path) && workspace.open(path);
    }

    static IncomeBenchSetup& shared() {
        static IncomeBenchSetup setup;
        return setup;
    }
};

// Capture of the seeded portfolio (one query per table, decoding, the whole-family check) and
// the digest of every value, as a delta since an earlier cut computes them.
void BM_IncomeCaptureAndDigest20kStays(benchmark::State& state) {
    IncomeBenchSetup& setup = IncomeBenchSetup::shared();
    if (!setup.family) {
        state.SkipWithError("the income workspace was not set up");
        return;
    }
    const std::int64_t bytes = incomeBenchByteCount(incomeBenchDigestInputs(*setup.family));
    for (auto _ : state) {
        auto family = SharedIncomeFamilyV1::capture(setup.seeded.gateway->database().connection(),
                                                    setup.seeded.portfolio());
        if (!family || family->values().size() != setup.family->values().size()) {
            state.SkipWithError("the capture failed");
            return;
        }
        for (const SharedIncomeValueV1& value : family->values()) {
            benchmark::DoNotOptimize(value.digest());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * setup.family->values().size());
}
BENCHMARK(BM_IncomeCaptureAndDigest20kStays)->Unit(benchmark::kMillisecond)->Iterations(3);

// Raw SHA-256 of exactly the bytes the value digests above hash, one call per value.
void BM_IncomeDigestBytesRawSha256(benchmark::State& state) {
    IncomeBenchSetup& setup = IncomeBenchSetup::shared();
    if (!setup.family) {
        state.SkipWithError("the income workspace was not set up");
        return;
    }
    const QList<QByteArray> inputs = incomeBenchDigestInputs(*setup.family);
    for (auto _ : state) {
        for (const QByteArray& input : inputs) {
            benchmark::DoNotOptimize(corvel::base::Sha256::digest(input));
        }
    }
    state.SetBytesProcessed(state.iterations() * incomeBenchByteCount(inputs));
}
BENCHMARK(BM_IncomeDigestBytesRawSha256)->Unit(benchmark::kMillisecond);

// The replica writer filling an empty workspace with the 80,000 values: every check first,
// staged stays, the final rewrite and the read-back.
void BM_IncomeWriterIntoEmptyWorkspace(benchmark::State& state) {
    IncomeBenchSetup& setup = IncomeBenchSetup::shared();
    if (!setup.family) {
        state.SkipWithError("the income workspace was not set up");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        IncomeBenchWorkspace workspace;
        if (!setup.fresh(workspace)) {
            state.SkipWithError("no empty workspace");
            return;
        }
        state.ResumeTiming();
        if (!incomeBenchWrite(workspace, *setup.family)) {
            state.SkipWithError("the writer refused the family");
            return;
        }
        state.PauseTiming();
        workspace.gateway->dispose();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * setup.family->values().size());
}
BENCHMARK(BM_IncomeWriterIntoEmptyWorkspace)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Plain inserts of the same rows in one transaction, the floor the writer is measured against.
void BM_IncomePlainInsertsIntoEmptyWorkspace(benchmark::State& state) {
    IncomeBenchSetup& setup = IncomeBenchSetup::shared();
    if (!setup.family) {
        state.SkipWithError("the income workspace was not set up");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        IncomeBenchWorkspace workspace;
        if (!setup.fresh(workspace)) {
            state.SkipWithError("no empty workspace");
            return;
        }
        state.ResumeTiming();
        incomeBenchInsert(workspace, *setup.family);
        state.PauseTiming();
        workspace.gateway->dispose();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * setup.family->values().size());
}
BENCHMARK(BM_IncomePlainInsertsIntoEmptyWorkspace)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
