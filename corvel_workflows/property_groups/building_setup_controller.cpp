#include "corvel_workflows/property_groups/building_setup_controller.h"

#include "corvel_base/numbers/big_integer.h"
#include "corvel_data/property_use/sql_property_use_repository.h"
#include "corvel_data/repositories/shared_building_writer.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/management_scope/membership_command.h"
#include "corvel_engine/scalars/area_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvel::workflows {

namespace {

using domain::AreaUnit;
using domain::DomainId;

const QString bscLoadFailed =
    QStringLiteral("Building details could not be loaded. Try again before saving.");
const QString bscLayoutRefused = QStringLiteral(
    "Check the building area, each separate space, and its listing. Confirm the spaces do not "
    "overlap. For a change, choose a date after the previous setup date.");

// Square feet and square metres in 1e-8 square metres.
constexpr long bscSquareFootE8 = 9'290'304;
constexpr long bscSquareMetreE8 = 100'000'000;

long bscFactor(AreaUnit unit) {
    return unit == AreaUnit::squareFeet ? bscSquareFootE8 : bscSquareMetreE8;
}

QString bscUnitLabel(AreaUnit unit) {
    return unit == AreaUnit::squareFeet ? QStringLiteral("sq ft") : QStringLiteral("m²");
}

QString bscUnitName(AreaUnit unit) {
    return unit == AreaUnit::squareFeet ? QStringLiteral("squareFeet")
                                        : QStringLiteral("squareMeters");
}

// Plain digits only: no sign, separators, exponent or non-ASCII digits.
std::optional<std::int64_t> bscParseMilliunits(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,12})(?:\\.([0-9]{1,3}))?$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::int64_t value = match.captured(1).toLongLong() * 1000 +
                               match.captured(2).leftJustified(3, QLatin1Char('0')).toLongLong();
    return value > 0 ? std::optional(value) : std::nullopt;
}

QString bscAreaText(std::int64_t milliunits) {
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    const std::int64_t magnitude = milliunits < 0 ? -milliunits : milliunits;
    QString text = (milliunits < 0 ? QStringLiteral("-") : QString()) +
                   QString::number(magnitude / 1000) + QLatin1Char('.') +
                   QString::number(magnitude % 1000).rightJustified(3, QLatin1Char('0'));
    const auto match = trailing.match(text);
    if (match.hasMatch()) {
        text.truncate(match.capturedStart());
    }
    return text;
}

QJsonArray bscSortedIds(QList<DomainId> ids) {
    std::ranges::sort(ids,
                      [](const DomainId& a, const DomainId& b) { return a.text() < b.text(); });
    QJsonArray array;
    for (const auto& id : ids) {
        array.append(id.text());
    }
    return array;
}

[[noreturn]] void bscFail(const char* code) {
    throw domain::StateError(QString::fromLatin1(code));
}

}  // namespace

std::optional<QString> areaInputPrecisionMessage(std::optional<std::int64_t> milliunits,
                                                 domain::AreaUnit unit) {
    if (!milliunits || *milliunits <= 0) {
        return std::nullopt;
    }
    const QString text = QString::number(*milliunits / 1000) + QLatin1Char('.') +
                         QString::number(*milliunits % 1000).rightJustified(3, QLatin1Char('0'));
    const auto parsed = engine::AreaValue::parse(text, unit == AreaUnit::squareFeet
                                                           ? engine::AreaUnit::squareFoot
                                                           : engine::AreaUnit::squareMetre);
    if (!parsed && parsed.error().code() == engine::ScalarFailureCode::unrepresentableArea) {
        return QStringLiteral(
            "Use whole square feet, or decimals in steps of 0.125 (such as 100.125 or 100.25). "
            "Your entry has not been rounded.");
    }
    return std::nullopt;
}

BuildingSetupController::BuildingSetupController(BuildingSetupGateway gateway,
                                                 std::optional<domain::DomainId> groupId,
                                                 domain::DomainIdGenerator& generator,
                                                 domain::DomainId portfolioId, Clock clock)
    : gateway_(gateway),
      groupId_(std::move(groupId)),
      generator_(&generator),
      portfolioId_(std::move(portfolioId)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    load();
}

domain::LocalDate BuildingSetupController::today() const {
    return domain::LocalDate::fromDateTime(clock_());
}

void BuildingSetupController::load() {
    isLoading_ = true;
    errorMessage_.reset();
    notifyListeners();
    try {
        const auto listings = gateway_.scopes->properties(portfolioId_, false);
        if (!listings.isSuccess()) {
            bscFail("building_properties_missing");
        }
        const domain::LocalDate date = today();
        using ProfileRead =
            domain::PropertyUseResult<std::optional<domain::PropertyUseProfileRecord>>;
        QList<std::optional<ProfileRead>> reads;
        for (const auto& listing : listings.value()) {
            try {
                reads.append(gateway_.propertyUse->profileAsOf(portfolioId_, listing.id, date));
            } catch (...) {
                reads.append(std::nullopt);
            }
        }
        std::optional<domain::SharedBuildingConfiguration> building;
        QList<QString> members;
        if (groupId_) {
            const auto stored = gateway_.scopes->buildingForGroup(portfolioId_, *groupId_);
            const auto memberships = gateway_.scopes->membershipsForGroup(portfolioId_, *groupId_);
            if (!stored.isSuccess() || !memberships.isSuccess()) {
                bscFail("building_setup_unavailable");
            }
            building = stored.value();
            for (const auto& membership : memberships.value()) {
                if (!membership.effective_to) {
                    members.append(membership.property_id.text());
                }
            }
        }
        if (disposed_) {
            return;
        }
        properties_ = listings.value();
        profiles_.clear();
        profilesIncomplete_ = false;
        for (qsizetype i = 0; i < reads.size(); ++i) {
            if (!reads[i] || !reads[i]->isSuccess()) {
                profilesIncomplete_ = true;
            } else if (const auto& profile = reads[i]->value(); profile && !profile->archived_at) {
                profiles_.insert(properties_[i].id.text(), *profile);
            }
        }
        savedBuilding_ = std::move(building);
        memberIds_ = std::move(members);
        reset();
        isLoaded_ = true;
    } catch (...) {
        if (!disposed_) {
            errorMessage_ = bscLoadFailed;
        }
    }
    if (!disposed_) {
        isLoading_ = false;
        notifyListeners();
    }
}

void BuildingSetupController::reset() {
    smallAreasAcknowledgement_.reset();
    spaces_.clear();
    mappings_.clear();
    setAsideSpaces_.clear();
    wholeAreaEdited_ = savedBuilding_.has_value();
    wholeAreaSuggested_ = false;
    unitMessage_.reset();

    std::optional<domain::BuildingLayout> latest;
    if (savedBuilding_ && !savedBuilding_->layouts().isEmpty()) {
        latest = savedBuilding_->layouts().last();
    }
    enabled_ = latest && latest->enabled();
    physicalAreasReviewed_ = latest && latest->physicalAreasReviewed();
    if (latest) {
        unit_ = latest->areaUnit();
    } else {
        unit_ = AreaUnit::squareFeet;
        if (!profiles_.isEmpty()) {
            const AreaUnit shared = profiles_.cbegin()->area_unit;
            if (std::ranges::all_of(
                    profiles_, [&](const auto& profile) { return profile.area_unit == shared; })) {
                unit_ = shared;
            }
        }
    }
    wholeAreaText_ = latest ? bscAreaText(latest->wholeArea()) : QString();
    effectiveFromText_ = today().text();

    if (!latest) {
        for (const auto& listing : properties_) {
            if (memberIds_.contains(listing.id.text())) {
                BuildingSpaceDraft space = newSpace(listing);
                mappings_.append({listing.id, {space.id}});
                spaces_.append(std::move(space));
            }
        }
    } else {
        for (const auto& space : latest->spaces()) {
            spaces_.append({space.id(), space.name(), bscAreaText(space.area())});
        }
        for (const auto& mapping : latest->mappings()) {
            mappings_.append({mapping.propertyId(), mapping.spaces()});
        }
    }
    customSpaces_ = needsCustomSpaces();
    refreshWholeAreaSuggestion();
    ++wholeAreaRevision_;
    ++formRevision_;
    savedSignature_ = signature();
}

BuildingSpaceDraft BuildingSetupController::newSpace(const domain::PropertyRecord& property) {
    return {generator_->next(), property.display_name,
            savedRentalArea(property.id).value_or(QString())};
}

void BuildingSetupController::refreshWholeAreaSuggestion() {
    if (wholeAreaEdited_ || savedBuilding_) {
        return;
    }
    bool applies = !mappings_.isEmpty();
    std::optional<std::int64_t> total;
    for (const auto& mapping : mappings_) {
        const auto found = profiles_.constFind(mapping.propertyId.text());
        if (found == profiles_.cend() || found->area_unit != unit_ ||
            !(found->rental_area_milliunits < found->total_area_milliunits) ||
            (total && *total != found->total_area_milliunits)) {
            applies = false;
            break;
        }
        total = found->total_area_milliunits;
    }
    const QString text = applies ? bscAreaText(*total) : QString();
    if (text != wholeAreaText_) {
        wholeAreaText_ = text;
        ++wholeAreaRevision_;
    }
    wholeAreaSuggested_ = applies;
}

bool BuildingSetupController::needsCustomSpaces() const {
    QSet<QString> singles;
    QSet<QString> linked;
    for (const auto& mapping : mappings_) {
        if (mapping.spaceIds.size() != 1) {
            return true;
        }
        const QString& single = mapping.spaceIds.first().text();
        if (singles.contains(single)) {
            return true;
        }
        singles.insert(single);
    }
    for (const auto& mapping : mappings_) {
        for (const auto& id : mapping.spaceIds) {
            linked.insert(id.text());
        }
    }
    return std::ranges::any_of(spaces_, [&](const BuildingSpaceDraft& space) {
        return !linked.contains(space.id.text());
    });
}

QString BuildingSetupController::areaSignature() const {
    QJsonArray parts{enabled_, wholeAreaText_, bscUnitName(unit_)};
    for (const auto& space : spaces_) {
        parts.append(QJsonArray{space.id.text(), space.areaText});
    }
    for (const auto& mapping : mappings_) {
        parts.append(QJsonArray{mapping.propertyId.text(), bscSortedIds(mapping.spaceIds)});
    }
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

QString BuildingSetupController::signature() const {
    QJsonArray spaces;
    for (const auto& space : spaces_) {
        spaces.append(QJsonArray{space.id.text(), space.name, space.areaText});
    }
    // Listing order is part of the state, so the mappings stay a list of pairs.
    QJsonArray mappings;
    for (const auto& mapping : mappings_) {
        mappings.append(QJsonArray{mapping.propertyId.text(), bscSortedIds(mapping.spaceIds)});
    }
    const QJsonArray parts{enabled_,
                           physicalAreasReviewed_,
                           wholeAreaText_,
                           bscUnitName(unit_),
                           effectiveFromText_,
                           spaces,
                           mappings};
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

bool BuildingSetupController::isDirty() const {
    return !isLoading_ && signature() != savedSignature_;
}

void BuildingSetupController::acceptSaved() {
    savedSignature_ = signature();
}

void BuildingSetupController::change(const std::function<void()>& mutation) {
    const QString before = areaSignature();
    mutation();
    if (areaSignature() != before) {
        smallAreasAcknowledgement_.reset();
    }
    errorMessage_.reset();
    notifyListeners();
}

int BuildingSetupController::addListener(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.insert(id, std::move(listener));
    return id;
}

void BuildingSetupController::removeListener(int id) {
    listeners_.remove(id);
}

void BuildingSetupController::notifyListeners() {
    if (disposed_) {
        return;
    }
    // A listener may add or remove listeners while it is told.
    const auto current = listeners_;
    for (const auto& listener : current) {
        listener();
    }
}

void BuildingSetupController::dispose() {
    disposed_ = true;
    listeners_.clear();
}

void BuildingSetupController::setEnabled(bool enabled) {
    change([&] { enabled_ = enabled; });
}

void BuildingSetupController::setPhysicalAreasReviewed(bool reviewed) {
    change([&] { physicalAreasReviewed_ = reviewed; });
}

void BuildingSetupController::setEffectiveFromText(const QString& text) {
    change([&] { effectiveFromText_ = text; });
}

void BuildingSetupController::setCustomSpaces(bool custom) {
    change([&] { customSpaces_ = custom; });
}

void BuildingSetupController::renameSpace(const domain::DomainId& spaceId, const QString& name) {
    change([&] {
        for (auto& space : spaces_) {
            if (space.id == spaceId) {
                space.name = name;
            }
        }
    });
}

void BuildingSetupController::changeWholeArea(const QString& text) {
    change([&] {
        wholeAreaText_ = text;
        wholeAreaEdited_ = true;
        wholeAreaSuggested_ = false;
        physicalAreasReviewed_ = false;
    });
}

void BuildingSetupController::changeSpaceArea(const domain::DomainId& spaceId,
                                              const QString& text) {
    change([&] {
        for (auto& space : spaces_) {
            if (space.id == spaceId) {
                space.areaText = text;
            }
        }
        physicalAreasReviewed_ = false;
    });
}

BuildingListingSpaces* BuildingSetupController::mappingFor(const domain::DomainId& propertyId) {
    for (auto& mapping : mappings_) {
        if (mapping.propertyId == propertyId) {
            return &mapping;
        }
    }
    return nullptr;
}

void BuildingSetupController::selectProperty(const domain::PropertyRecord& property,
                                             bool selected) {
    change([&] {
        physicalAreasReviewed_ = false;
        if (selected) {
            if (const auto* existing = mappingFor(property.id);
                existing && !existing->spaceIds.isEmpty()) {
                return;
            }
            const auto setAside = setAsideSpaces_.constFind(property.id.text());
            BuildingSpaceDraft space =
                setAside != setAsideSpaces_.cend() ? *setAside : newSpace(property);
            setAsideSpaces_.remove(property.id.text());
            if (auto* mapping = mappingFor(property.id)) {
                mapping->spaceIds = {space.id};
            } else {
                mappings_.append({property.id, {space.id}});
            }
            spaces_.append(std::move(space));
        } else {
            QList<DomainId> own;
            const auto found = std::ranges::find_if(
                mappings_, [&](const auto& mapping) { return mapping.propertyId == property.id; });
            if (found != mappings_.end()) {
                own = found->spaceIds;
                mappings_.erase(found);
            }
            own.removeIf([&](const DomainId& spaceId) {
                return std::ranges::any_of(mappings_, [&](const auto& mapping) {
                    return mapping.spaceIds.contains(spaceId);
                });
            });
            if (own.size() == 1) {
                for (const auto& space : spaces_) {
                    if (space.id == own.first()) {
                        setAsideSpaces_.insert(property.id.text(), space);
                    }
                }
            }
            spaces_.removeIf(
                [&](const BuildingSpaceDraft& space) { return own.contains(space.id); });
        }
        refreshWholeAreaSuggestion();
    });
}

void BuildingSetupController::map(const domain::DomainId& propertyId,
                                  const domain::DomainId& spaceId, bool linked) {
    change([&] {
        auto* mapping = mappingFor(propertyId);
        if (linked) {
            if (!mapping) {
                mappings_.append({propertyId, {}});
                mapping = &mappings_.last();
            }
            if (!mapping->spaceIds.contains(spaceId)) {
                mapping->spaceIds.append(spaceId);
            }
        } else if (mapping) {
            mapping->spaceIds.removeAll(spaceId);
            if (mapping->spaceIds.isEmpty()) {
                mappings_.removeIf(
                    [&](const auto& entry) { return entry.propertyId == propertyId; });
            }
        }
    });
}

void BuildingSetupController::addSpace() {
    change([&] {
        spaces_.append(
            {generator_->next(), QStringLiteral("Unit %1").arg(spaces_.size() + 1), QString()});
    });
}

void BuildingSetupController::removeSpace(const domain::DomainId& spaceId) {
    change([&] {
        spaces_.removeIf([&](const BuildingSpaceDraft& space) { return space.id == spaceId; });
        for (auto& mapping : mappings_) {
            mapping.spaceIds.removeAll(spaceId);
        }
        mappings_.removeIf([](const auto& mapping) { return mapping.spaceIds.isEmpty(); });
    });
}

void BuildingSetupController::acknowledgeSmallAreas(bool checked) {
    change([&] {
        smallAreasAcknowledgement_ =
            checked ? std::optional<QString>(areaSignature()) : std::nullopt;
    });
}

void BuildingSetupController::changeUnit(domain::AreaUnit unit) {
    change([&] {
        if (unit == unit_) {
            return;
        }
        // Exact conversions only: a value between two steps of the new unit is not rounded.
        const auto convert = [&](const QString& text) -> std::optional<QString> {
            if (text.trimmed().isEmpty()) {
                return QString();
            }
            const auto value = area(text);
            if (!value) {
                return std::nullopt;
            }
            const base::BigInteger product =
                base::BigInteger(static_cast<long>(*value)) * base::BigInteger(bscFactor(unit_));
            const base::BigInteger divisor(bscFactor(unit));
            if (!(product % divisor == 0)) {
                return std::nullopt;
            }
            const base::BigInteger quotient = product / divisor;
            if (unit == AreaUnit::squareFeet && !(quotient % base::BigInteger(125) == 0)) {
                return std::nullopt;
            }
            return bscAreaText(quotient.toLong());
        };
        const auto whole = convert(wholeAreaText_);
        QList<QString> converted;
        bool all = whole.has_value();
        for (const auto& space : spaces_) {
            const auto text = convert(space.areaText);
            all = all && text.has_value();
            converted.append(text.value_or(QString()));
        }
        if (!all) {
            unitMessage_ = QStringLiteral(
                "Keep the current units, or clear the area fields before changing units.");
            ++formRevision_;
            return;
        }
        unit_ = unit;
        wholeAreaText_ = *whole;
        for (qsizetype i = 0; i < spaces_.size(); ++i) {
            spaces_[i].areaText = converted[i];
        }
        setAsideSpaces_.clear();
        unitMessage_.reset();
        physicalAreasReviewed_ = false;
        ++formRevision_;
        ++wholeAreaRevision_;
    });
}

std::optional<std::int64_t> BuildingSetupController::area(const QString& text) const {
    const auto value = bscParseMilliunits(text);
    if (!value || areaInputPrecisionMessage(value, unit_)) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> BuildingSetupController::precisionMessage(const QString& text) const {
    return areaInputPrecisionMessage(bscParseMilliunits(text), unit_);
}

std::optional<QString> BuildingSetupController::savedRentalArea(
    const domain::DomainId& propertyId) const {
    const auto found = profiles_.constFind(propertyId.text());
    if (found == profiles_.cend() || found->area_unit != unit_ ||
        found->rental_area_milliunits <= 0) {
        return std::nullopt;
    }
    return bscAreaText(found->rental_area_milliunits);
}

const BuildingSpaceDraft* BuildingSetupController::spaceFor(
    const domain::DomainId& propertyId) const {
    for (const auto& mapping : mappings_) {
        if (mapping.propertyId == propertyId && mapping.spaceIds.size() == 1) {
            for (const auto& space : spaces_) {
                if (space.id == mapping.spaceIds.first()) {
                    return &space;
                }
            }
        }
    }
    return nullptr;
}

bool BuildingSetupController::hasAreaPrecisionError() const {
    return enabled_ && (precisionMessage(wholeAreaText_) ||
                        std::ranges::any_of(spaces_, [&](const BuildingSpaceDraft& space) {
                            return precisionMessage(space.areaText).has_value();
                        }));
}

std::optional<QString> BuildingSetupController::areaError() const {
    const auto whole = area(wholeAreaText_);
    if (!enabled_ || !whole) {
        return std::nullopt;
    }
    std::int64_t sum = 0;
    for (const auto& space : spaces_) {
        sum += area(space.areaText).value_or(0);
    }
    if (!(*whole < sum)) {
        return std::nullopt;
    }
    const QString label = bscUnitLabel(unit_);
    return QStringLiteral("The added areas total ") + bscAreaText(sum) + QLatin1Char(' ') + label +
           QStringLiteral(", which is more than the building’s ") + bscAreaText(*whole) +
           QLatin1Char(' ') + label +
           QStringLiteral(". Check the rental listing areas or the whole building size.");
}

std::optional<QString> BuildingSetupController::wholeAreaError() const {
    if (!enabled_) {
        return std::nullopt;
    }
    if (auto message = precisionMessage(wholeAreaText_)) {
        return message;
    }
    return areaError();
}

std::optional<QString> BuildingSetupController::spaceAreaError(
    const BuildingSpaceDraft& space) const {
    if (!enabled_) {
        return std::nullopt;
    }
    if (auto message = precisionMessage(space.areaText)) {
        return message;
    }
    const auto whole = area(wholeAreaText_);
    const auto own = area(space.areaText);
    if (whole && own && *whole < *own) {
        return QStringLiteral("This area cannot be larger than the whole building.");
    }
    return std::nullopt;
}

std::optional<std::int64_t> BuildingSetupController::excludedArea() const {
    const auto whole = area(wholeAreaText_);
    if (!whole) {
        return std::nullopt;
    }
    QSet<QString> linked;
    for (const auto& mapping : mappings_) {
        for (const auto& id : mapping.spaceIds) {
            linked.insert(id.text());
        }
    }
    std::int64_t sum = 0;
    for (const auto& space : spaces_) {
        if (linked.contains(space.id.text())) {
            const auto value = area(space.areaText);
            if (!value) {
                return std::nullopt;
            }
            sum += *value;
        }
    }
    return *whole - sum;
}

QString BuildingSetupController::excludedLabel() const {
    const auto excluded = excludedArea();
    if (!excluded || *excluded < 0) {
        return QStringLiteral("—");
    }
    return bscAreaText(*excluded) + QLatin1Char(' ') + bscUnitLabel(unit_);
}

QStringList BuildingSetupController::smallRentalProperties() const {
    QStringList names;
    if (!enabled_) {
        return names;
    }
    for (const auto& mapping : mappings_) {
        std::int64_t sum = 0;
        bool complete = true;
        for (const auto& id : mapping.spaceIds) {
            const auto found = std::ranges::find_if(
                spaces_, [&](const BuildingSpaceDraft& space) { return space.id == id; });
            const auto value = found == spaces_.end() ? std::nullopt : area(found->areaText);
            if (!value) {
                complete = false;
                break;
            }
            sum += *value;
        }
        if (!complete) {
            continue;
        }
        // Below 25 square feet, in square metres below its exact equivalent.
        const bool small = sum > 0 && (unit_ == AreaUnit::squareFeet
                                           ? sum < 25'000
                                           : base::BigInteger(static_cast<long>(sum)) *
                                                     base::BigInteger(bscSquareMetreE8) <
                                                 base::BigInteger(25'000L * bscSquareFootE8));
        if (small) {
            const auto listing = std::ranges::find_if(properties_, [&](const auto& property) {
                return property.id == mapping.propertyId;
            });
            names.append(listing == properties_.end() ? QStringLiteral("Rental listing")
                                                      : listing->display_name);
        }
    }
    return names;
}

bool BuildingSetupController::smallAreasAcknowledged() const {
    return smallAreasAcknowledgement_ == areaSignature();
}

domain::BuildingLayout BuildingSetupController::layout() {
    std::optional<domain::LocalDate> effectiveFrom = domain::initialPropertyAreaDate();
    if (savedBuilding_) {
        const auto parsed = domain::LocalDate::parse(effectiveFromText_);
        if (!parsed) {
            bscFail("building_layout_invalid");
        }
        effectiveFrom = *parsed;
    }
    QList<domain::BuildingSpace> spaces;
    for (const auto& space : spaces_) {
        spaces.append(domain::BuildingSpace(space.id, space.name.trimmed(),
                                            area(space.areaText).value_or(0)));
    }
    QList<domain::BuildingPropertyMapping> mappings;
    for (const auto& mapping : mappings_) {
        mappings.append(domain::BuildingPropertyMapping(mapping.propertyId, mapping.spaceIds));
    }
    auto made = domain::BuildingLayout::create(
        generator_->next(), (savedBuilding_ ? savedBuilding_->version() : 0) + 1, *effectiveFrom,
        enabled_, area(wholeAreaText_).value_or(0), unit_, std::move(spaces), std::move(mappings),
        physicalAreasReviewed_);
    if (!made) {
        bscFail("building_layout_invalid");
    }
    return *made;
}

bool BuildingSetupController::validateForSubmit() {
    errorMessage_.reset();
    if (isLoading_ || !isLoaded_) {
        errorMessage_ =
            QStringLiteral("Wait for the building details to load, or try loading them again.");
    } else if (hasAreaPrecisionError()) {
        errorMessage_ = QStringLiteral("Review the highlighted floor areas before saving.");
    } else if (auto message = areaError()) {
        errorMessage_ = message;
    } else if (!smallRentalProperties().isEmpty() && !smallAreasAcknowledged()) {
        errorMessage_ =
            QStringLiteral("Check the rental areas below 25 sq ft and confirm they are correct.");
    } else if (enabled_ || savedBuilding_) {
        try {
            if (isDirty() && savedBuilding_ && !savedBuilding_->layouts().isEmpty()) {
                const auto date = domain::LocalDate::parse(effectiveFromText_);
                if (!date || !date->isAfter(savedBuilding_->layouts().last().effectiveFrom())) {
                    bscFail("building_layout_invalid");
                }
            }
            layout();
        } catch (const domain::StateError&) {
            errorMessage_ = bscLayoutRefused;
        }
    }
    notifyListeners();
    return !errorMessage_.has_value();
}

void BuildingSetupController::saveWithGroup(const domain::PropertyGroupRecord& storedGroup) {
    if (!(enabled_ || savedBuilding_) || !(isDirty() || !savedBuilding_)) {
        return;
    }
    const DomainId& groupId = storedGroup.id;
    const int previousVersion = savedBuilding_ ? savedBuilding_->version() : 0;
    const auto current = gateway_.scopes->buildingForGroup(portfolioId_, groupId);
    if (!current.isSuccess() ||
        (current.value() ? current.value()->version() : 0) != previousVersion) {
        bscFail("building_layout_review_stale");
    }
    const auto memberships = gateway_.scopes->membershipsForGroup(portfolioId_, groupId);
    if (!memberships.isSuccess()) {
        bscFail("building_members_unavailable");
    }
    QSet<QString> members;
    for (const auto& membership : memberships.value()) {
        if (!membership.effective_to) {
            members.insert(membership.property_id.text());
        }
    }
    const domain::Instant now =
        domain::Instant::fromMicrosecondsSinceEpoch(clock_().toMSecsSinceEpoch() * 1000);
    if (enabled_) {
        for (const auto& mapping : mappings_) {
            if (members.contains(mapping.propertyId.text())) {
                continue;
            }
            const auto added = gateway_.scopes->addMembership(domain::MembershipCommand(
                portfolioId_, groupId, mapping.propertyId, generator_->next(), now));
            if (!added.isSuccess()) {
                bscFail("building_members_changed");
            }
        }
    }
    const auto group = gateway_.scopes->groupById(portfolioId_, groupId);
    if (!group.isSuccess()) {
        bscFail("building_group_missing");
    }
    QSet<QString> currencies;
    for (const auto& listing : properties_) {
        if (std::ranges::any_of(
                mappings_, [&](const auto& mapping) { return mapping.propertyId == listing.id; })) {
            currencies.insert(listing.currency_code);
        }
    }
    if (enabled_ && currencies.size() != 1) {
        bscFail("building_currency_mismatch");
    }
    QList<domain::BuildingLayout> layouts;
    if (savedBuilding_) {
        layouts = savedBuilding_->layouts();
    }
    layouts.append(layout());
    auto configuration = domain::SharedBuildingConfiguration::create(
        savedBuilding_ ? savedBuilding_->buildingId() : generator_->next(), groupId, portfolioId_,
        savedBuilding_ ? savedBuilding_->currency()
                       : (currencies.isEmpty() ? QString() : *currencies.cbegin()),
        previousVersion + 1, generator_->next(), now, std::move(layouts));
    if (!configuration) {
        bscFail("building_history_invalid");
    }
    const auto saved = gateway_.buildings->saveBuilding(
        domain::SaveSharedBuildingCommand{*configuration, previousVersion, group.value().version});
    if (!saved.isSuccess()) {
        bscFail("building_save_rejected");
    }
}

}  // namespace corvel::workflows
