#pragma once

#include "corvel_engine/rates/rate_analytics_failure.h"

#include <QString>

namespace corvel::engine {

// A label the owner puts on dates ("festival", "school holidays") to see their rates.
class LocalDateTag {
public:
    // `malformedStableId` under "local_date_tag_create" for a bad tag id.
    static RateAnalyticsOutcome<LocalDateTag> create(const QString& tagId);

    const QString& tagId() const { return tagId_; }

    // {"tag_id", "source": "local_user_configuration"}
    base::JsonObject toJson() const;

    friend bool operator==(const LocalDateTag&, const LocalDateTag&) = default;

private:
    explicit LocalDateTag(QString tagId) : tagId_(std::move(tagId)) {}
    QString tagId_;
};

}  // namespace corvel::engine
