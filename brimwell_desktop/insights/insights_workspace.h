#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <memory>

namespace brimwell::desktop {

// A portfolio, group or listing the insights can be asked about.
struct InsightScope {
    QString id;
    QString name;
    QString secondLabel;
    QSet<QString> listingIds;

    friend bool operator==(const InsightScope&, const InsightScope&) = default;
};

// What the owner asked the insights for.
struct InsightSelection {
    QString scopeId;
    friend bool operator==(const InsightSelection&, const InsightSelection&) = default;
};

// One figure: its label, its value as text, the quality code and the lines behind it.
struct InsightRow {
    QString label;
    QString value;
    QString quality;
    QList<QString> lines;

    friend bool operator==(const InsightRow&, const InsightRow&) = default;
};

struct InsightResult {
    QList<InsightRow> rows;
    QList<QString> notices;

    friend bool operator==(const InsightResult&, const InsightResult&) = default;
};

// A refusal of the insights, as one sentence the owner reads.
struct InsightFailure {
    QString message;
    friend bool operator==(const InsightFailure&, const InsightFailure&) = default;
};

template <typename T>
using InsightOutcome = std::expected<T, InsightFailure>;

// The annual report of a scope; built by the reports of the personal workspace.
struct ReportSnapshot;

class InsightsWorkspace {
public:
    virtual ~InsightsWorkspace() = default;

    virtual QFuture<InsightOutcome<QList<InsightScope>>> scopes() = 0;
    virtual QFuture<InsightOutcome<InsightResult>> query(const InsightSelection& selection) = 0;
    virtual QFuture<InsightOutcome<std::shared_ptr<const ReportSnapshot>>> report(
        const InsightScope& scope, int year, bool rentalUseBasis) = 0;
    // True only for the fixed sample, whose figures are of one year.
    virtual bool sample() const = 0;
};

}  // namespace brimwell::desktop
