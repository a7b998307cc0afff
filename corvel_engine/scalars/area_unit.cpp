#include "corvel_engine/scalars/area_unit.h"

namespace corvel::engine {

QString symbol(AreaUnit unit) {
    switch (unit) {
        case AreaUnit::squareMetre:
            return QStringLiteral("m²");
        case AreaUnit::squareFoot:
            return QStringLiteral("ft²");
    }
    return {};
}

std::int64_t squareMetreE8PerUnit(AreaUnit unit) {
    switch (unit) {
        case AreaUnit::squareMetre:
            return 100000000;
        case AreaUnit::squareFoot:
            return 9290304;
    }
    return 0;
}

}  // namespace corvel::engine
