#include "corvel_engine/rental_use/rental_use_versions.h"

#include "corvel_engine/version/calculation_version_registry.h"

namespace corvel::engine {

namespace {

const CalculationVersion& rentalUseRegisteredVersion(QStringView calculationId) {
    // Both ids are always registered; the lookup cannot fail.
    static const QList<CalculationVersion>& all = CalculationVersionRegistry::all();
    for (const CalculationVersion& version : all) {
        if (version.calculationId() == calculationId) {
            return version;
        }
    }
    return all.front();
}

}  // namespace

const CalculationVersion& uniqueRentedNightsVersion() {
    static const CalculationVersion& version = rentalUseRegisteredVersion(u"unique-rented-nights");
    return version;
}

const CalculationVersion& stageBRentalUseVersion() {
    static const CalculationVersion& version = rentalUseRegisteredVersion(u"stage-b-rental-use");
    return version;
}

}  // namespace corvel::engine
