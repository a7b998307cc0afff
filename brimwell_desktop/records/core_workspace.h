#pragma once

#include "brimwell_desktop/access/change_notifier.h"
#include "corvel_domain/core/local_date.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <utility>

namespace brimwell::desktop {

class InsightsWorkspace;
struct InsightScope;

// The record pages of the records window.
enum class CorePage {
    portfolio,
    properties,
    income,
    stays,
    expenses,
    allocations,
    documents,
    recurring,
    imports,
    settings,
};

QString corePageName(CorePage page);

// An ordered list of label and value pairs, as a record or an activity item shows them.
using CoreDetailValues = QList<std::pair<QString, QString>>;

// One record as the record pages list it.
struct CoreRecord {
    QString id;
    QString title;
    QString subtitle;
    CoreDetailValues details;
    bool editable = false;
    bool archived = false;
    QList<QString> listingIds;
    std::optional<QString> groupId;
    bool portfolioWide = false;
    bool canAllocateAcrossListings = false;

    friend bool operator==(const CoreRecord&, const CoreRecord&) = default;
};

// A loaded workspace: its name and the records of each page.
struct CoreWorkspaceView {
    QString name;
    QMap<CorePage, QList<CoreRecord>> pages;
};

// A refusal of the record side, as one sentence the owner reads.
struct CoreWorkspaceFailure {
    QString message;
    friend bool operator==(const CoreWorkspaceFailure&, const CoreWorkspaceFailure&) = default;
};

template <typename T>
using CoreWorkspaceOutcome = std::expected<T, CoreWorkspaceFailure>;

// The editor of a record page, as `editor` opens it.
struct CoreRecordEditor {
    CorePage page = CorePage::portfolio;
};

// The values of an editor's fields by field key.
using CoreEditorValues = QMap<QString, QString>;

enum class ActivityKind { income, stay, expense };

// One entry of the activity timeline; its time is the local midnight of the day.
struct ActivityItem {
    corvel::domain::LocalDate time;
    QString itemId;
    CoreDetailValues values;
    ActivityKind kind = ActivityKind::income;
    bool needsReview = false;
    QString recordId;
    QString status;
    QString title;
    QString detail;
    QList<QString> listingIds;

    friend bool operator==(const ActivityItem&, const ActivityItem&) = default;
};

class ActivityWorkspace {
public:
    virtual ~ActivityWorkspace() = default;
    // The items within the scope, or all of them without one.
    virtual QFuture<CoreWorkspaceOutcome<QList<ActivityItem>>> load(
        const std::optional<InsightScope>& scope) = 0;
};

// A payload-free stream of record changes; once ended it tells nobody again.
class CoreWorkspaceChanges : public ChangeNotifier {
public:
    bool ended() const { return ended_; }
    void changed() const {
        if (!ended_) {
            notifyListeners();
        }
    }
    void end() {
        ended_ = true;
        removeAllListeners();
    }

private:
    bool ended_ = false;
};

// What the record shell works on: the personal workspace or the fixed sample.
class CoreWorkspace {
public:
    virtual ~CoreWorkspace() = default;

    virtual QFuture<CoreWorkspaceOutcome<CoreWorkspaceView>> load() = 0;
    virtual QFuture<CoreWorkspaceOutcome<CoreRecordEditor>> editor(CorePage page) = 0;
    virtual QFuture<CoreWorkspaceOutcome<void>> save(const CoreRecordEditor& editor,
                                                     const CoreEditorValues& values) = 0;
    virtual QFuture<CoreWorkspaceOutcome<void>> reimbursementChoice(
        const CoreRecordEditor& editor, const CoreEditorValues& values) = 0;
    virtual QFuture<CoreWorkspaceOutcome<void>> reviewCsv(const QString& csv) = 0;
    virtual std::shared_ptr<CoreWorkspaceChanges> changes() = 0;
    virtual std::shared_ptr<ActivityWorkspace> activity() = 0;
    // None when the workspace has no insights.
    virtual std::shared_ptr<InsightsWorkspace> insights() = 0;
    // True only for the personal workspace; the records frame marks anything else simulated.
    virtual bool live() const = 0;
};

}  // namespace brimwell::desktop
