#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>

namespace corvel::workflows {

// How far one step of a CSV analysis has come; shared by decoding, parsing and row analysis.
struct CsvAnalysisProgress {
    qint64 done = 0;
    qint64 total = 0;

    // done / total clamped to 0..1; 0 when total is 0.
    double fraction() const {
        if (total == 0) {
            return 0.0;
        }
        return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    }

    friend bool operator==(const CsvAnalysisProgress&, const CsvAnalysisProgress&) = default;
};

// Called on the thread that runs the step; may be empty.
using CsvAnalysisProgressCallback = std::function<void(const CsvAnalysisProgress&)>;

}  // namespace corvel::workflows
