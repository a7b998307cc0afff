#include "brimwell_desktop/sample/sample_core_workspace.h"

#include "brimwell_desktop/sample/desktop_financial_inputs.h"

#include <QFuture>
#include <QHash>

#include <algorithm>

#include <stdexcept>

namespace brimwell::desktop {

namespace {

CoreRecord sampleRecord(const char* id, const char* title, const char* subtitle,
                        std::initializer_list<std::pair<const char*, const char*>> details) {
    CoreRecord record;
    record.id = QString::fromUtf8(id);
    record.title = QString::fromUtf8(title);
    record.subtitle = QString::fromUtf8(subtitle);
    for (const auto& [label, value] : details) {
        record.details.append({QString::fromUtf8(label), QString::fromUtf8(value)});
    }
    return record;
}

CoreWorkspaceView sampleView() {
    CoreWorkspaceView view;
    view.name = QStringLiteral("Sample portfolio");
    view.pages[CorePage::properties] = {
        sampleRecord("sample-lake", "Lakeside Cottage", "Lake district · Entire property",
                     {{"Rental share", "Booked nights only"}, {"Time zone", "America/Chicago"}}),
        sampleRecord("sample-city", "City Apartment", "Downtown · Entire property",
                     {{"Rental share", "Full cost belongs to the rental"},
                      {"Time zone", "America/Chicago"}}),
    };
    view.pages[CorePage::income] = {
        sampleRecord("sample-income", "September booking", "Lakeside Cottage · 2026-09-12",
                     {{"Source", "Direct booking"}, {"Review", "Confirmed"}}),
    };
    view.pages[CorePage::stays] = {
        sampleRecord("sample-stay", "Lakeside Cottage", "2026-09-12 → 2026-09-15",
                     {{"Status", "Completed"}, {"Dates", "Check-out is not a booked night."}}),
    };
    view.pages[CorePage::expenses] = {
        sampleRecord("sample-cost", "Guest supplies", "City Apartment · 2026-09-10",
                     {{"Review", "Pending"}, {"Reimbursement", "Not requested"}}),
    };
    view.pages[CorePage::recurring] = {
        sampleRecord(
            "sample-recurring", "Monthly garden care", "Monthly · next 2026-10-15",
            {{"Confirmation", "Review each occurrence"}, {"Rental Listing", "Lakeside Cottage"}}),
    };
    view.pages[CorePage::allocations] = {
        sampleRecord("sample-shared-cost", "Garden maintenance · Shared rental listing cost",
                     "Stage A · Equal rental listing shares",
                     {{"Rental Listings", "Lakeside Cottage and City Apartment"},
                      {"Review flow",
                       "Choose a method → preview shares and affected rental-use results → "
                       "confirm"},
                      {"Stage B",
                       "Review each rental listing’s rental share using service dates, areas and "
                       "rented nights"},
                      {"History", "Prior versions remain available"}}),
    };
    view.pages[CorePage::documents] = {
        sampleRecord(
            "sample-receipt", "Guest supplies receipt", "Reviewed · Expense linked",
            {{"Source", "Fictional JPEG receipt"},
             {"Workflow", "Import → preview → OCR → review fields → confirm and save"},
             {"Reimbursement", "Optional on final review"},
             {"Integrity", "Retained source and normalized image are checked before use"}}),
        sampleRecord("sample-utility", "Electricity statement", "Review required",
                     {{"Source", "Fictional PDF statement"},
                      {"Review", "Check service dates, amounts and destination before posting"}}),
    };
    view.pages[CorePage::imports] = {
        sampleRecord("sample-import", "Platform earnings", "Reviewed sample batch",
                     {{"Source", "Fictional sample"}, {"Status", "Preview"}}),
    };
    view.pages[CorePage::settings] = {
        sampleRecord("sample-settings", "General settings", "en-US · America/Chicago",
                     {{"Currency", "USD"}, {"Backup reminders", "On"}}),
    };
    return view;
}

ActivityItem sampleActivity(const char* date, const char* itemId, ActivityKind kind,
                            const char* recordId, const char* status, const char* title,
                            const char* detail, std::pair<const char*, const char*> value,
                            const char* listing, bool needsReview) {
    auto time = corvel::domain::LocalDate::parse(QString::fromLatin1(date));
    if (!time) {
        throw std::logic_error("A fixed sample date does not parse.");
    }
    return ActivityItem{
        .time = *time,
        .itemId = QString::fromUtf8(itemId),
        .values = {{QString::fromUtf8(value.first), QString::fromUtf8(value.second)}},
        .kind = kind,
        .needsReview = needsReview,
        .recordId = QString::fromUtf8(recordId),
        .status = QString::fromUtf8(status),
        .title = QString::fromUtf8(title),
        .detail = QString::fromUtf8(detail),
        .listingIds = {QString::fromUtf8(listing)}};
}

QList<ActivityItem> sampleActivityItems() {
    return {
        sampleActivity("2026-09-12", "income:sample-income", ActivityKind::income, "sample-income",
                       "Confirmed", "September booking", "Lakeside Cottage · Direct booking",
                       {"Source", "Direct booking"}, "sample-lake", false),
        sampleActivity("2026-09-12", "stay:sample-stay", ActivityKind::stay, "sample-stay",
                       "Completed", "Lakeside Cottage stay", "2026-09-12 → 2026-09-15",
                       {"Dates", "Check-out is not a booked night."}, "sample-lake", false),
        sampleActivity("2026-09-10", "expense:sample-cost", ActivityKind::expense, "sample-cost",
                       "Needs review", "Guest supplies", "City Apartment · Supplies",
                       {"Reimbursement", "Not requested"}, "sample-city", true),
    };
}

QString sampleMetricLabel(const QString& metricId) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("gross_revenue"), QStringLiteral("Gross revenue")},
        {QStringLiteral("total_recorded_costs"), QStringLiteral("Recorded costs")},
        {QStringLiteral("tracked_net_after_recorded_costs"), QStringLiteral("Tracked net")},
        {QStringLiteral("booked_nights"), QStringLiteral("Booked nights")},
    };
    return labels.value(metricId, QString(metricId).replace(u'_', u' '));
}

std::unexpected<CoreWorkspaceFailure> sampleReadOnly() {
    return std::unexpected(
        CoreWorkspaceFailure{QString::fromLatin1(SampleCoreWorkspace::readOnlyMessage)});
}

}  // namespace

QFuture<CoreWorkspaceOutcome<QList<ActivityItem>>> SampleActivityWorkspace::load(
    const std::optional<InsightScope>& scope) {
    QList<ActivityItem> items = sampleActivityItems();
    if (scope && scope->id != u"sample" && scope->id != u"portfolio") {
        items.removeIf([&scope](const ActivityItem& item) {
            return std::none_of(
                item.listingIds.begin(), item.listingIds.end(),
                [&scope](const QString& id) { return scope->listingIds.contains(id); });
        });
    }
    return QtFuture::makeReadyFuture(CoreWorkspaceOutcome<QList<ActivityItem>>(std::move(items)));
}

QFuture<InsightOutcome<QList<InsightScope>>> SampleInsightsWorkspace::scopes() {
    const QList<InsightScope> scopes{
        {QStringLiteral("sample"), QStringLiteral("Sample portfolio"), QStringLiteral("USD"), {}}};
    return QtFuture::makeReadyFuture(InsightOutcome<QList<InsightScope>>(scopes));
}

QList<InsightRow> SampleInsightsWorkspace::rowsOf(const DesktopFinancialSnapshot& snapshot) {
    QList<InsightRow> rows;
    for (const corvel::engine::FinancialMetricResult& result : snapshot.resultSet.results()) {
        InsightRow row{.label = sampleMetricLabel(result.request().definition().metricId()),
                       .value = financialValueText(result),
                       .quality = result.quality().code(),
                       .lines = {}};
        for (const corvel::engine::FinancialTrace& trace : result.contributions()) {
            row.lines.append(
                trace.recordId() + QStringLiteral(": ") +
                (trace.signedAmount() ? trace.signedAmount()->format() : QStringLiteral("—")));
        }
        rows.append(std::move(row));
    }
    return rows;
}

QFuture<InsightOutcome<InsightResult>> SampleInsightsWorkspace::query(const InsightSelection&) {
    using Outcome = InsightOutcome<InsightResult>;
    const Outcome unavailable =
        std::unexpected(InsightFailure{QString::fromLatin1(unavailableMessage)});
    std::optional<DesktopFinancialInputs> inputs;
    try {
        inputs = sampleFinancialInputs();
    } catch (const std::logic_error&) {
        return QtFuture::makeReadyFuture(unavailable);
    }
    const auto captured = financial_.capture(*inputs);
    if (!captured) {
        return QtFuture::makeReadyFuture(unavailable);
    }
    return QtFuture::makeReadyFuture(Outcome(
        InsightResult{.rows = rowsOf(*captured), .notices = {QString::fromLatin1(notice)}}));
}

QFuture<InsightOutcome<std::shared_ptr<const ReportSnapshot>>> SampleInsightsWorkspace::report(
    const InsightScope&, int, bool) {
    return QtFuture::makeReadyFuture(InsightOutcome<std::shared_ptr<const ReportSnapshot>>(
        std::unexpected(InsightFailure{QString::fromLatin1(reportMessage)})));
}

SampleCoreWorkspace::SampleCoreWorkspace(DesktopFinancialServices financial)
    : financial_(financial), activity_(std::make_shared<SampleActivityWorkspace>()) {}

QFuture<CoreWorkspaceOutcome<CoreWorkspaceView>> SampleCoreWorkspace::load() {
    return QtFuture::makeReadyFuture(CoreWorkspaceOutcome<CoreWorkspaceView>(sampleView()));
}

QFuture<CoreWorkspaceOutcome<CoreRecordEditor>> SampleCoreWorkspace::editor(CorePage) {
    return QtFuture::makeReadyFuture(CoreWorkspaceOutcome<CoreRecordEditor>(sampleReadOnly()));
}

QFuture<CoreWorkspaceOutcome<void>> SampleCoreWorkspace::save(const CoreRecordEditor&,
                                                              const CoreEditorValues&) {
    return QtFuture::makeReadyFuture(CoreWorkspaceOutcome<void>(sampleReadOnly()));
}

QFuture<CoreWorkspaceOutcome<void>> SampleCoreWorkspace::reimbursementChoice(
    const CoreRecordEditor&, const CoreEditorValues&) {
    return QtFuture::makeReadyFuture(CoreWorkspaceOutcome<void>(sampleReadOnly()));
}

QFuture<CoreWorkspaceOutcome<void>> SampleCoreWorkspace::reviewCsv(const QString&) {
    return QtFuture::makeReadyFuture(CoreWorkspaceOutcome<void>(sampleReadOnly()));
}

std::shared_ptr<CoreWorkspaceChanges> SampleCoreWorkspace::changes() {
    auto changes = std::make_shared<CoreWorkspaceChanges>();
    changes->end();
    return changes;
}

std::shared_ptr<InsightsWorkspace> SampleCoreWorkspace::insights() {
    return std::make_shared<SampleInsightsWorkspace>(financial_);
}

}  // namespace brimwell::desktop
