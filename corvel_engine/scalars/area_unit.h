#pragma once

#include <QString>
#include "corvel_engine/vocabulary/enum_text.h"

#include <cstdint>

namespace corvel::engine {

// The engine's unit of areas.
enum class AreaUnit {
    squareMetre,
    squareFoot,
};

template <>
struct EnumTexts<AreaUnit> {
    static constexpr std::string_view typeName = "AreaUnit";
    static constexpr bool hasWireText = true;
    static constexpr std::array<EnumValueText<AreaUnit>, 2> values{{
        {AreaUnit::squareMetre, "squareMetre", "square_metre"},
        {AreaUnit::squareFoot, "squareFoot", "square_foot"},
    }};
};
QString symbol(AreaUnit unit);  // "m²", "ft²"
// One unit in 1e-8 square metres (the international square foot is 0.09290304 m²).
std::int64_t squareMetreE8PerUnit(AreaUnit unit);

}  // namespace corvel::engine
