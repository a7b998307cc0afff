#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/operational/operational_metric_failure.h"
#include "corvel_engine/time/stay_night_range.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

    const QString& stayId() const { return f_.stayId; }
    const QString& portfolioId() const { return f_.portfolioId; }
    const QString& propertyId() const { return f_.propertyId; }
    const StayNightRange& nightRange() const { return f_.nightRange; }
    bool completedEligible() const { return f_.completedEligible; }
    OperationalRecordState state() const { return f_.state; }
    bool propertyArchived() const { return f_.propertyArchived; }
    const QList<QString>& sourceIds() const { return f_.sourceIds; }
    const QList<QString>& importIds() const { return f_.importIds; }

    // {"stay_id", "portfolio_id", "property_id", "night_range", "completed_eligible",
    //  "state", "property_archived", "source_ids", "import_ids"}
    base::JsonObject toJson() const;
    // The compact text of toJson(), fixed at creation.
    const QByteArray& compactJson() const { return compactJson_; }

    // Hints for a loop that reads many stays out of memory order: the ids its
    // checks compare, or the compact text.
    void prefetchIds() const;
    void prefetchCompactJson() const;

private:
    explicit OperationalStayRecord(OperationalStayRecordFields fields);

    OperationalStayRecordFields f_;
    QByteArray compactJson_;
};

}  // namespace corvel::engine
