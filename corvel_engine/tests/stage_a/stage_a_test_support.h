#pragma once

#include "corvel_engine/stage_a/stage_a_allocator.h"
#include "corvel_engine/tests/stage_a/building_fixtures.h"
#include "corvel_engine/tests/support/finance_fixtures.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvel::engine::testing {

using fixtures::money;

inline CalculationVersion stageAVersion() {
    return CalculationVersionRegistry::lookupById(u"stage-a-allocation").value();
}

inline QList<StageATargetProperty> members(const QList<QString>& propertyIds) {
    QList<StageATargetProperty> properties;
    for (qsizetype i = 0; i < propertyIds.size(); ++i) {
        properties.append(StageATargetProperty(propertyIds[i], i));
    }
    return properties;
}

inline StageATargetSnapshot snapshotOf(StageATargetKind kind,
                                       const QList<StageATargetProperty>& properties,
                                       std::optional<QString> sourceTargetId = std::nullopt,
                                       std::int64_t authorityRevision = 3) {
    return StageATargetSnapshot::create(QStringLiteral("snap-1"), QStringLiteral("pf1"), kind,
                                        sourceTargetId, properties, authorityRevision)
        .value();
}

inline StageATargetSnapshot groupSnapshot(const QList<QString>& propertyIds = {"p1", "p2", "p3"},
                                          const QString& groupId = QStringLiteral("g1")) {
    return snapshotOf(StageATargetKind::propertyGroup, members(propertyIds), groupId);
}

inline StageAResult<StageAAllocationRequest> requestFor(
    const StageATargetSnapshot& snapshot, StageAAllocationMethod method, std::int64_t amount,
    const QList<StageAPercentageInput>& percentages = {},
    const QList<StageAFixedInput>& fixedAmounts = {},
    std::shared_ptr<const BuildingAreaBasis> basis = nullptr) {
    return StageAAllocationRequest::create(
        QStringLiteral("req-1"), QStringLiteral("exp-1"), QStringLiteral("pf1"), money(amount), 7,
        snapshot, method, stageAVersion(), std::move(basis), fixedAmounts, percentages);
}

inline StageAPercentageInput percent(const char* propertyId, long numerator, long denominator) {
    return StageAPercentageInput(QString::fromLatin1(propertyId),
                                 ExactRatio::create(numerator, denominator).value());
}

inline StageAFixedInput fixed(const char* propertyId, std::int64_t amount,
                              const char* currency = "USD") {
    return StageAFixedInput(QString::fromLatin1(propertyId), money(amount, currency));
}

inline StageAAllocationPreview previewOf(const StageAResult<StageAAllocationRequest>& request) {
    return StageAAllocator::preview(request.value()).value();
}

inline QList<std::int64_t> finalShares(const StageAAllocationPreview& preview) {
    QList<std::int64_t> shares;
    for (const StageAShare& share : preview.shares()) {
        shares.append(share.finalShare().minorUnits());
    }
    return shares;
}

inline QList<QString> warningTexts(const StageAAllocationPreview& preview) {
    QList<QString> texts;
    for (const StageAWarningCode warning : preview.warnings()) {
        texts.append(base::enumText(warning));
    }
    return texts;
}

// A building-area request over the listings of the fixture building.
inline StageAResult<StageAAllocationRequest> buildingRequest(
    std::int64_t amount, const BuildingAreaBasisInput& input = fixtures::buildingInput(),
    const StageATargetSnapshot& snapshot = groupSnapshot({"p1", "p2"})) {
    return requestFor(
        snapshot, StageAAllocationMethod::buildingArea, amount, {}, {},
        std::make_shared<const BuildingAreaBasis>(BuildingAreaBasis::create(input).value()));
}

// The compact text of one member of an object.
inline QByteArray memberText(const base::JsonObject& object, const char* key) {
    return base::writeCompactJson(object.value(QString::fromLatin1(key)));
}

}  // namespace corvel::engine::testing
