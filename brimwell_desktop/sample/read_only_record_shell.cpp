#include "brimwell_desktop/sample/read_only_record_shell.h"

#include "brimwell_desktop/navigation/desktop_navigation_frame.h"
#include "brimwell_desktop/shell/access_panel.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brimwell::desktop {

namespace {

QLabel* readOnlyText(const QString& text, TextRole role = TextRole::bodyMedium,
                     const QString& name = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(CorvelTheme::typography(role).textStyle({}).font);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

// A card of the page: a column on the theme's card surface.
QFrame* readOnlyCard(QVBoxLayout** column) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("CorvelCard"));
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(16, 12, 16, 12);
    (*column)->setSpacing(4);
    return card;
}

QString readOnlyDetails(const CoreDetailValues& values) {
    QStringList lines;
    for (const auto& [label, value] : values) {
        lines.append(label + QStringLiteral(": ") + value);
    }
    return lines.join(u'\n');
}

}  // namespace

ReadOnlyRecordShell::ReadOnlyRecordShell(std::shared_ptr<CoreWorkspace> workspace, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)) {
    setObjectName(QStringLiteral("ReadOnlyRecordShell"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    refresh();
}

ReadOnlyRecordShell::~ReadOnlyRecordShell() {
    *alive_ = false;
}

std::optional<CorePage> ReadOnlyRecordShell::recordPageOf(DesktopDestination destination) {
    switch (destination) {
        case DesktopDestination::properties:
            return CorePage::properties;
        case DesktopDestination::income:
            return CorePage::income;
        case DesktopDestination::stays:
            return CorePage::stays;
        case DesktopDestination::expenses:
            return CorePage::expenses;
        case DesktopDestination::recurring:
            return CorePage::recurring;
        case DesktopDestination::allocations:
            return CorePage::allocations;
        case DesktopDestination::documents:
            return CorePage::documents;
        case DesktopDestination::imports:
            return CorePage::imports;
        case DesktopDestination::settings:
            return CorePage::settings;
        default:
            return std::nullopt;
    }
}

void ReadOnlyRecordShell::navigate(DesktopDestination destination) {
    destination_ = destination;
    failure_.reset();
    rebuild();
}

void ReadOnlyRecordShell::refresh() {
    // Answers of an earlier refresh change nothing.
    const int generation = ++generation_;
    const std::weak_ptr<bool> alive = alive_;
    const auto current = [this, alive, generation] {
        return !alive.expired() && generation == generation_;
    };
    workspace_->load().then(this,
                            [this, current](QFuture<CoreWorkspaceOutcome<CoreWorkspaceView>> done) {
                                if (!current()) {
                                    return;
                                }
                                const auto outcome = done.result();
                                if (outcome) {
                                    view_ = *outcome;
                                    loadFailure_.reset();
                                } else {
                                    loadFailure_ = outcome.error().message;
                                }
                                rebuild();
                            });
    activity_.reset();
    workspace_->activity()
        ->load(std::nullopt)
        .then(this, [this, current](QFuture<CoreWorkspaceOutcome<QList<ActivityItem>>> done) {
            if (current()) {
                activity_ = done.result();
                rebuild();
            }
        });
    insight_.reset();
    if (const std::shared_ptr<InsightsWorkspace> insights = workspace_->insights()) {
        insights->scopes().then(this,
                                [this, current](QFuture<InsightOutcome<QList<InsightScope>>> done) {
                                    if (current()) {
                                        scopes_ = done.result().value_or(QList<InsightScope>());
                                        rebuild();
                                    }
                                });
        const QString scope = scopes_.isEmpty() ? QString() : scopes_.first().id;
        insights->query(InsightSelection{scope})
            .then(this, [this, current](QFuture<InsightOutcome<InsightResult>> done) {
                if (current()) {
                    insight_ = done.result();
                    rebuild();
                }
            });
    }
}

void ReadOnlyRecordShell::rebuild() {
    DesktopNavigationFrame::Inputs inputs;
    inputs.destination = destination_;
    inputs.navigate = [this](DesktopDestination destination) { navigate(destination); };
    inputs.caption = view_ ? view_->name : QStringLiteral("Brimwell");
    inputs.body = page();
    inputs.manageListings = [this] { navigate(DesktopDestination::properties); };
    // No add callback: this shell has no editor, and the sample takes no records.
    inputs.refresh = [this] { refresh(); };
    inputs.help = [] {};
    inputs.simulated = !workspace_->live();
    QStringList items;
    for (const InsightScope& scope : scopes_) {
        items.append(scope.name + QStringLiteral(" · ") + scope.secondLabel);
    }
    inputs.scopeView =
        new DesktopScopeField(items.isEmpty() ? std::nullopt : std::optional(items.first()), items);
    auto* frame = new DesktopNavigationFrame(std::move(inputs));
    if (frame_ != nullptr) {
        delete column_->replaceWidget(frame_, frame);
        frame_->hide();
        frame_->deleteLater();
    } else {
        column_->addWidget(frame);
    }
    frame_ = frame;
}

QWidget* ReadOnlyRecordShell::page() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(new DesktopPageHeader(desktopDestinationLabel(destination_), {}));
    if (failure_) {
        column->addWidget(
            readOnlyText(*failure_, TextRole::bodyMedium, QStringLiteral("RecordFailure")));
    }
    QWidget* body = nullptr;
    if (destination_ == DesktopDestination::overview) {
        body = overviewPage();
    } else if (destination_ == DesktopDestination::activity) {
        body = activityPage();
    } else if (const auto corePage = recordPageOf(destination_)) {
        body = recordsPage(*corePage);
    } else {
        body = readOnlyText(QStringLiteral("No records on this page."));
    }
    column->addWidget(body);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("RecordPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pageBody = new DesktopPageBody(content);
    scroll->setWidget(pageBody);
    // The page lies on the window's canvas; the scroll area would paint the application's.
    scroll->viewport()->setAutoFillBackground(false);
    pageBody->setAutoFillBackground(false);
    return scroll;
}

QWidget* ReadOnlyRecordShell::overviewPage() {
    if (!insight_) {
        return workspace_->insights() ? accessProgressBar()
                                      : readOnlyText(QStringLiteral("No figures."));
    }
    if (!*insight_) {
        return readOnlyText(insight_->error().message, TextRole::bodyMedium,
                            QStringLiteral("InsightFailure"));
    }
    auto* figures = new QWidget;
    auto* column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    for (const InsightRow& row : (*insight_)->rows) {
        QVBoxLayout* card = nullptr;
        column->addWidget(readOnlyCard(&card));
        card->addWidget(readOnlyText(row.label, TextRole::titleSmall));
        card->addWidget(readOnlyText(row.value, TextRole::headlineSmall,
                                     QStringLiteral("insight:") + row.label));
        card->addWidget(readOnlyText(row.quality, TextRole::labelSmall));
        if (!row.lines.isEmpty()) {
            card->addWidget(readOnlyText(row.lines.join(u'\n'), TextRole::bodySmall));
        }
    }
    for (const QString& notice : (*insight_)->notices) {
        column->addWidget(
            readOnlyText(notice, TextRole::bodySmall, QStringLiteral("InsightNotice")));
    }
    return figures;
}

QWidget* ReadOnlyRecordShell::activityPage() {
    if (!activity_) {
        return accessProgressBar();
    }
    if (!*activity_) {
        return readOnlyText(activity_->error().message);
    }
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    for (const ActivityItem& item : **activity_) {
        QVBoxLayout* card = nullptr;
        column->addWidget(readOnlyCard(&card));
        card->addWidget(readOnlyText(item.time.text() + QStringLiteral(" · ") + item.status,
                                     TextRole::labelMedium));
        card->addWidget(readOnlyText(item.title, TextRole::titleMedium,
                                     QStringLiteral("activity.") + item.itemId));
        card->addWidget(readOnlyText(item.detail));
        card->addWidget(readOnlyText(readOnlyDetails(item.values), TextRole::bodySmall));
    }
    return list;
}

QWidget* ReadOnlyRecordShell::recordsPage(CorePage corePage) {
    if (loadFailure_) {
        return readOnlyText(*loadFailure_);
    }
    if (!view_) {
        return accessProgressBar();
    }
    const QList<CoreRecord> records = view_->pages.value(corePage);
    if (records.isEmpty()) {
        return readOnlyText(QStringLiteral("No records on this page."));
    }
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    for (const CoreRecord& record : records) {
        QVBoxLayout* card = nullptr;
        column->addWidget(readOnlyCard(&card));
        auto* top = new QHBoxLayout;
        auto* titles = new QVBoxLayout;
        titles->addWidget(readOnlyText(record.title, TextRole::titleMedium));
        titles->addWidget(readOnlyText(record.subtitle, TextRole::bodySmall));
        top->addLayout(titles, 1);
        auto* open = new QPushButton(QStringLiteral("Open"));
        open->setObjectName(QStringLiteral("record.open.") + record.id);
        open->setProperty("variant", "outlined");
        connect(open, &QPushButton::clicked, this, [this, corePage] { openRecord(corePage); });
        top->addWidget(open, 0, Qt::AlignTop);
        card->addLayout(top);
        card->addWidget(readOnlyText(readOnlyDetails(record.details)));
    }
    return list;
}

void ReadOnlyRecordShell::openRecord(CorePage corePage) {
    const std::weak_ptr<bool> alive = alive_;
    const DesktopDestination asked = destination_;
    workspace_->editor(corePage).then(
        this, [this, alive, asked](QFuture<CoreWorkspaceOutcome<CoreRecordEditor>> done) {
            // A refusal that arrives after the owner moved on is not shown on another page.
            if (alive.expired() || asked != destination_) {
                return;
            }
            const auto outcome = done.result();
            if (!outcome) {
                failure_ = outcome.error().message;
                rebuild();
            }
        });
}

}  // namespace brimwell::desktop
