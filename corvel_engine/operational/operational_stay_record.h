#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/operational/operational_metric_failure.h"
#include "corvel_engine/time/stay_night_range.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace corvel::engine {

struct OperationalStayRecordFields {
    bool completedEligible;
    StayNightRange nightRange;
    QString portfolioId;
    bool propertyArchived;
    QString propertyId;
    QList<QString> sourceIds;
    OperationalRecordState state;
    QString stayId;
    QList<QString> importIds = {};
};

// One stay as the operational metrics see it.
class OperationalStayRecord {
public:
    // Operation "operational_stay_create": malformedStableId unless the stay,
    // portfolio and property ids and both id lists are stable; lists are made canonical.
    static OperationalMetricResult<OperationalStayRecord> create(
        OperationalStayRecordFields fields);

    const QString& stayId() const { return d_->fields.stayId; }
    const QString& portfolioId() const { return d_->fields.portfolioId; }
    const QString& propertyId() const { return d_->fields.propertyId; }
    const StayNightRange& nightRange() const { return d_->fields.nightRange; }
    bool completedEligible() const { return d_->fields.completedEligible; }
    OperationalRecordState state() const { return d_->fields.state; }
    bool propertyArchived() const { return d_->fields.propertyArchived; }
    const QList<QString>& sourceIds() const { return d_->fields.sourceIds; }
    const QList<QString>& importIds() const { return d_->fields.importIds; }

    // {"stay_id", "portfolio_id", "property_id", "night_range", "completed_eligible",
    //  "state", "property_archived", "source_ids", "import_ids"}
    base::JsonObject toJson() const;
    // The compact text of toJson(), fixed at creation.
    const QByteArray& compactJson() const { return d_->compactJson; }

    // Hints for a loop that reads many stays out of memory order: first the
    // body, a few steps later the ids its checks compare or the compact text.
    void prefetchBody() const;
    void prefetchIds() const;
    void prefetchCompactJson() const;

private:
    explicit OperationalStayRecord(OperationalStayRecordFields fields);

    // Copies share one immutable body: the engine sorts a copy of every list.
    struct Data {
        OperationalStayRecordFields fields;
        QByteArray compactJson;
    };
    std::shared_ptr<const Data> d_;
};

}  // namespace corvel::engine
