#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/operational/operational_metric_failure.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/vocabulary/operational_vocabulary.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvel::engine {

struct NightlyAccommodationLineFields {
    Money amount;
    QString lineId;
    LocalDate nightDate;
    QString portfolioId;
    bool propertyArchived;
    QString propertyId;
    NightlyAccommodationProvenance provenance;
    QList<QString> sourceIds;
    OperationalRecordState state;
    QString stayId;
    QList<QString> importIds = {};
};

// One night's accommodation revenue of a stay.
class NightlyAccommodationLine {
public:
    // Operation "nightly_accommodation_line_create": malformedStableId unless the
    // line, stay, portfolio and property ids and both id lists are stable.
    static OperationalMetricResult<NightlyAccommodationLine> create(
        NightlyAccommodationLineFields fields);

    const QString& lineId() const { return f_.lineId; }
    const QString& stayId() const { return f_.stayId; }
    const QString& portfolioId() const { return f_.portfolioId; }
    const QString& propertyId() const { return f_.propertyId; }
    const LocalDate& nightDate() const { return f_.nightDate; }
    const Money& amount() const { return f_.amount; }
    NightlyAccommodationProvenance provenance() const { return f_.provenance; }
    OperationalRecordState state() const { return f_.state; }
    bool propertyArchived() const { return f_.propertyArchived; }
    const QList<QString>& sourceIds() const { return f_.sourceIds; }
    const QList<QString>& importIds() const { return f_.importIds; }

    // {"line_id", "stay_id", "portfolio_id", "property_id", "night_date", "amount",
    //  "provenance", "state", "property_archived", "source_ids", "import_ids"}
    base::JsonObject toJson() const;
    const QByteArray& compactJson() const { return compactJson_; }

private:
    explicit NightlyAccommodationLine(NightlyAccommodationLineFields fields);

    NightlyAccommodationLineFields f_;
    QByteArray compactJson_;
};

}  // namespace corvel::engine
