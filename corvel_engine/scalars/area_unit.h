#pragma once

#include <QString>
#include "corvel_base/text/enum_text.h"

#include <cstdint>

namespace corvel::engine {

// The engine's unit of areas.
enum class AreaUnit {
    squareMetre,
    squareFoot,
};

inline base::EnumTextTable enumTextTable(AreaUnit) {
    static constexpr base::EnumTextEntry texts[]{
        {AreaUnit::squareMetre, "square_metre", "squareMetre"},
        {AreaUnit::squareFoot, "square_foot", "squareFoot"},
    };
    return {"AreaUnit", texts};
}
QString symbol(AreaUnit unit);  // "m²", "ft²"
// One unit in 1e-8 square metres (the international square foot is 0.09290304 m²).
std::int64_t squareMetreE8PerUnit(AreaUnit unit);

}  // namespace corvel::engine
