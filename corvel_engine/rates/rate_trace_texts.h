#pragma once

#include "corvel_engine/nightly/nightly_allocation.h"
#include "corvel_engine/rates/effective_weekend_rule.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace corvel::engine {

// One kind of id of a rate analytics run, each held once and referred to by
// its place (its rank in code-unit order): the text and its compact JSON form,
// written once per run.
struct RateTextColumn {
    // Point into the allocations and rules the run's RateTraceTexts holds.
    std::vector<const QString*> texts;
    // The JSON strings of every text, each led by a comma, back to back;
    // jsonEnds[rank] ends one.
    std::vector<char> json;
    std::vector<std::uint32_t> jsonEnds;

    QByteArrayView jsonOf(std::size_t rank) const {
        const std::uint32_t begin = rank == 0 ? 0 : jsonEnds[rank - 1];
        return QByteArrayView(json.data() + begin, jsonEnds[rank] - begin);
    }
};

// Everything a run's bucket traces refer to, shared by all its buckets.
struct RateTraceTexts {
    // Held so that the text pointers stay valid for as long as a trace lives.
    QList<NightlyAllocation> allocations;
    QList<EffectiveWeekendRule> weekendRules;

    RateTextColumn lines;
    RateTextColumn stays;
    RateTextColumn allocationResultIds;
    RateTextColumn weekendRuleIds;
    // Night keys ("<listing id>:YYYY-MM-DD") in key order: their JSON in the
    // column (which holds no texts), the listing and night of each beside it.
    RateTextColumn nightKeys;
    std::vector<const QString*> nightProperties;
    std::vector<LocalDate> nightDates;
};

// "<listing id>:YYYY-MM-DD".
QString rateNightKey(const QString& propertyId, const LocalDate& night);

// The places, in each column, of what one bucket was computed from; each list
// distinct and ascending.
struct RateTraceLists {
    std::vector<int> lines;
    std::vector<int> stays;
    std::vector<int> allocationResultIds;
    std::vector<int> nightKeys;
    std::vector<int> weekendRuleIds;
};

}  // namespace corvel::engine
