#include "corvel_data/replica/mortgage_preference_removal_v1.h"

namespace corvel::data {

QString MortgagePreferenceRemovalV1::entityKey() const {
    return SharedMortgageValueV1(preference_).entityKey();
}

sync::CanonicalMap MortgagePreferenceRemovalV1::change() const {
    sync::CanonicalMap change = SharedMortgageValueV1(preference_).change();
    change.insert(QStringLiteral("action"), "delete");
    change.insert(QStringLiteral("value"), sync::CanonicalValue());
    return change;
}

}  // namespace corvel::data
