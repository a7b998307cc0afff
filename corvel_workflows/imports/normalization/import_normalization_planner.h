#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_workflows/imports/csv/import_normalized_row.h"
#include "corvel_workflows/imports/normalization/import_normalization_context.h"
#include "corvel_workflows/imports/normalization/import_normalization_plan.h"
#include "corvel_workflows/imports/normalization/import_normalization_vocabulary.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>

namespace corvel::workflows {

struct ImportNormalizationRequest {
    domain::DomainId portfolioId;
    // In source order.
    QList<ImportNormalizedRow> rows;
    // The portfolio's default time zone and every listing's.
    QSet<QString> knownTimeZoneIds;
};

// The only failure is a refused authority read, passed on unchanged.
using ImportNormalizationResult =
    std::expected<ImportNormalizationPlan, ImportNormalizationContextFailure>;

// Decides for every analysed row which listing it belongs to, whether its currency and dates are
// usable, which records and which stay it proposes and what blocks it. Bad rows never fail a
// plan: every problem becomes an issue on its row.
class ImportNormalizationPlanner {
public:
    // The port must outlive the planner.
    explicit ImportNormalizationPlanner(const ImportNormalizationContextPort& contextPort)
        : m_contextPort(&contextPort) {}

    // Reads the authority on the calling thread (inside the caller's database read), then plans
    // the rows in a short-lived background worker that owns copies of its inputs. A refused read
    // gives a finished future.
    QFuture<ImportNormalizationResult> plan(ImportNormalizationRequest request) const;

    // current when the authority's fingerprint still equals the plan's, stale when it changed,
    // unavailable when it cannot be read.
    ImportNormalizationFreshness freshness(const ImportNormalizationPlan& plan) const;

    // The row planning itself: a pure function of the request and the authority.
    static ImportNormalizationPlan planRows(const ImportNormalizationRequest& request,
                                            const ImportNormalizationContextSnapshot& context);

private:
    const ImportNormalizationContextPort* m_contextPort;
};

}  // namespace corvel::workflows
