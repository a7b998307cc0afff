#include "corvel_engine/version/calculation_version_registry.h"

#include <stdexcept>

namespace corvel::engine {

namespace {

struct PinnedRow {
    const char16_t* calculationId;
    const char16_t* resultTag;
};

constexpr PinnedRow pinnedRows[] = {
    {u"money-types", u"money-types-v1"},
    {u"apportionment", u"apportionment-v1"},
    {u"period-resolution", u"period-v1"},
    {u"scope-aggregation", u"scope-v1"},
    {u"stage-a-allocation", u"stage-a-v1"},
    {u"unique-rented-nights", u"rented-nights-v1"},
    {u"stage-b-rental-use", u"rental-use-v1"},
    {u"financial-metrics", u"financial-metrics-v1"},
    {u"comparison", u"comparison-v1"},
    {u"nightly-allocation", u"nightly-v1"},
    {u"ranking", u"ranking-v1"},
    {u"rate-analysis", u"rate-v1"},
};

QList<CalculationVersion> buildAll() {
    QList<CalculationVersion> versions;
    versions.reserve(std::size(pinnedRows));
    for (const PinnedRow& row : pinnedRows) {
        VersionResult<CalculationVersion> parsed =
            CalculationVersion::parse(row.calculationId, row.resultTag);
        if (!parsed) {
            throw std::logic_error("pinned_calculation_version_invalid");
        }
        versions.append(*parsed);
    }
    return versions;
}

}  // namespace

const QList<CalculationVersion>& CalculationVersionRegistry::all() {
    static const QList<CalculationVersion> versions = buildAll();
    return versions;
}

VersionResult<CalculationVersion> CalculationVersionRegistry::lookupById(
    QStringView calculationId) {
    for (const CalculationVersion& version : all()) {
        if (version.calculationId() == calculationId) {
            return version;
        }
    }
    return versionRejected(VersionFailureCode::unknownMandatoryCalculation,
                           "calculation_version_lookup_id");
}

const CalculationVersion& CalculationVersionRegistry::moneyTypes() {
    static const CalculationVersion version = lookupById(u"money-types").value();
    return version;
}

const CalculationVersion& CalculationVersionRegistry::apportionment() {
    static const CalculationVersion version = lookupById(u"apportionment").value();
    return version;
}

}  // namespace corvel::engine
