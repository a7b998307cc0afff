#include "corvel_domain/buildings/building_cost_review.h"

#include <algorithm>
#include <limits>

namespace corvel::domain {

using namespace record_json;

namespace {

DomainError reviewInvalid() {
    return DomainError::format(QStringLiteral("building_cost_review_invalid"));
}

}  // namespace

BuildingCostReview::BuildingCostReview(DomainId requestId, DomainId sourceId, DomainId groupId,
                                       int sourceRevision, int configurationVersion,
                                       int groupVersion, std::int64_t amount, QString currency,
                                       LocalDate start, LocalDate end,
                                       QList<BuildingCostSlice> slices)
    : requestId_(std::move(requestId)),
      sourceId_(std::move(sourceId)),
      groupId_(std::move(groupId)),
      sourceRevision_(sourceRevision),
      configurationVersion_(configurationVersion),
      groupVersion_(groupVersion),
      amount_(amount),
      currency_(std::move(currency)),
      start_(std::move(start)),
      end_(std::move(end)),
      slices_(std::move(slices)) {}

Read<BuildingCostReview> BuildingCostReview::create(DomainId requestId, DomainId sourceId,
                                                    DomainId groupId, int sourceRevision,
                                                    int configurationVersion, int groupVersion,
                                                    std::int64_t amount, QString currency,
                                                    LocalDate start, LocalDate end,
                                                    QList<BuildingCostSlice> slices) {
    // Stable, so slices that start on the same day keep the order they were given in.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const BuildingCostSlice& a, const BuildingCostSlice& b) {
                         return a.start() < b.start();
                     });
    if (sourceRevision < 1 || configurationVersion < 1 || groupVersion < 1 || end.isBefore(start) ||
        slices.isEmpty() || slices.size() > maximumSlices) {
        return std::unexpected(reviewInvalid());
    }
    return BuildingCostReview(std::move(requestId), std::move(sourceId), std::move(groupId),
                              sourceRevision, configurationVersion, groupVersion, amount,
                              std::move(currency), std::move(start), std::move(end),
                              std::move(slices));
}

base::JsonObject BuildingCostReview::toJson() const {
    base::JsonArray slices;
    for (const BuildingCostSlice& slice : slices_) {
        slices.append(slice.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("schema_version"), schemaVersion},
        {QStringLiteral("request_id"), requestId_.text()},
        {QStringLiteral("source_id"), sourceId_.text()},
        {QStringLiteral("source_revision"), sourceRevision_},
        {QStringLiteral("group_id"), groupId_.text()},
        {QStringLiteral("configuration_version"), configurationVersion_},
        {QStringLiteral("group_version"), groupVersion_},
        {QStringLiteral("start"), start_.text()},
        {QStringLiteral("end"), end_.text()},
        {QStringLiteral("amount"), decimalText(amount_)},
        {QStringLiteral("currency"), currency_},
        {QStringLiteral("slices"), slices},
    };
}

QByteArray BuildingCostReview::toJsonText() const {
    return base::writeCompactJson(toJson());
}

Read<BuildingCostReview> BuildingCostReview::fromJson(const base::JsonObject& json) {
    if (json.value(QStringLiteral("schema_version")) != base::JsonValue(schemaVersion)) {
        return std::unexpected(
            DomainError::format(QStringLiteral("building_cost_version_invalid")));
    }
    CORVEL_READ(requestId, requireId(json, QStringLiteral("request_id")));
    CORVEL_READ(sourceId, requireId(json, QStringLiteral("source_id")));
    CORVEL_READ(sourceRevision, requireInteger(json, QStringLiteral("source_revision")));
    CORVEL_READ(groupId, requireId(json, QStringLiteral("group_id")));
    CORVEL_READ(configurationVersion,
                requireInteger(json, QStringLiteral("configuration_version")));
    CORVEL_READ(groupVersion, requireInteger(json, QStringLiteral("group_version")));
    CORVEL_READ(start, requireDate(json, QStringLiteral("start")));
    CORVEL_READ(end, requireDate(json, QStringLiteral("end")));
    CORVEL_READ(amount, requireDecimalText(json, QStringLiteral("amount")));
    CORVEL_READ(currency, requireText(json, QStringLiteral("currency")));
    CORVEL_READ(sliceArray, requireArray(json, QStringLiteral("slices")));
    QList<BuildingCostSlice> slices;
    for (const base::JsonValue& entry : *sliceArray) {
        if (entry.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(slice, BuildingCostSlice::fromJson(*entry.toObject()));
        slices.append(std::move(slice));
    }
    constexpr std::int64_t intMaximum = std::numeric_limits<int>::max();
    if (sourceRevision > intMaximum || configurationVersion > intMaximum ||
        groupVersion > intMaximum || sourceRevision < 1 || configurationVersion < 1 ||
        groupVersion < 1) {
        return std::unexpected(reviewInvalid());
    }
    return create(std::move(requestId), std::move(sourceId), std::move(groupId),
                  static_cast<int>(sourceRevision), static_cast<int>(configurationVersion),
                  static_cast<int>(groupVersion), amount, std::move(currency), std::move(start),
                  std::move(end), std::move(slices));
}

}  // namespace corvel::domain
