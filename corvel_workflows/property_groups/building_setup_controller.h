#pragma once

#include "corvel_domain/buildings/area_unit.h"
#include "corvel_domain/buildings/building_layout.h"
#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/properties/property_records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {
class SharedBuildingWriter;
class SqlPropertyScopeRepository;
class SqlPropertyUseRepository;
}  // namespace corvel::data

namespace corvel::workflows {

// The repositories the building section reaches, bound by the group workspace to its current
// read or write.
struct BuildingSetupGateway {
    data::SqlPropertyScopeRepository* scopes = nullptr;
    data::SqlPropertyUseRepository* propertyUse = nullptr;
    data::SharedBuildingWriter* buildings = nullptr;
};

// One physical space being edited; areas stay as typed until they are computed.
struct BuildingSpaceDraft {
    domain::DomainId id;
    QString name;
    QString areaText;
};

// The spaces one listing uses, in the order the listing was linked.
struct BuildingListingSpaces {
    domain::DomainId propertyId;
    QList<domain::DomainId> spaceIds;
};

// The message for an area that cannot be held exactly (square feet in steps other than
// 0.125); none for a missing, non-positive or representable value.
std::optional<QString> areaInputPrecisionMessage(std::optional<std::int64_t> milliunits,
                                                 domain::AreaUnit unit);

// The editing model behind the shared-building section of the group form: loads the group's
// listings, their use profiles and the stored building, keeps the edits as typed, validates
// them with fixed messages and writes the next layout version inside the group's save.
// Areas are exact: thousandths of the current unit, converted between units only when the
// result is exact. Listeners hear of every change until the controller is disposed.
class BuildingSetupController {
public:
    using Clock = std::function<QDateTime()>;  // the device's local date and time
    using Listener = std::function<void()>;

    // Loads at once; an empty clock means the system clock.
    BuildingSetupController(BuildingSetupGateway gateway, std::optional<domain::DomainId> groupId,
                            domain::DomainIdGenerator& generator, domain::DomainId portfolioId,
                            Clock clock = {});

    // Lifecycle and persistence.
    void load();
    bool validateForSubmit();
    // Writes the next building version for the stored group; throws StateError whose message
    // is the code on any refusal, so the caller rolls the group save back.
    void saveWithGroup(const domain::PropertyGroupRecord& storedGroup);
    bool isDirty() const;
    void acceptSaved();
    bool hasHistory() const { return savedBuilding_.has_value(); }
    void change(const std::function<void()>& mutation);
    int addListener(Listener listener);
    void removeListener(int id);
    void dispose();

    // Editing operations; each runs through change.
    void setEnabled(bool enabled);
    void setPhysicalAreasReviewed(bool reviewed);
    void setEffectiveFromText(const QString& text);
    void setCustomSpaces(bool custom);
    void renameSpace(const domain::DomainId& spaceId, const QString& name);
    void changeWholeArea(const QString& text);
    void changeSpaceArea(const domain::DomainId& spaceId, const QString& text);
    void selectProperty(const domain::PropertyRecord& property, bool selected);
    void map(const domain::DomainId& propertyId, const domain::DomainId& spaceId, bool linked);
    void addSpace();
    void removeSpace(const domain::DomainId& spaceId);
    void acknowledgeSmallAreas(bool checked);
    void changeUnit(domain::AreaUnit unit);

    // Queries.
    std::optional<std::int64_t> area(const QString& text) const;
    std::optional<QString> savedRentalArea(const domain::DomainId& propertyId) const;
    const BuildingSpaceDraft* spaceFor(const domain::DomainId& propertyId) const;
    std::optional<QString> wholeAreaError() const;
    std::optional<QString> areaError() const;
    std::optional<QString> spaceAreaError(const BuildingSpaceDraft& space) const;
    bool hasAreaPrecisionError() const;
    std::optional<std::int64_t> excludedArea() const;
    QString excludedLabel() const;
    QStringList smallRentalProperties() const;
    bool smallAreasAcknowledged() const;
    bool canUseSimpleSelection() const { return !needsCustomSpaces(); }

    // State.
    bool isLoading() const { return isLoading_; }
    bool isLoaded() const { return isLoaded_; }
    bool enabled() const { return enabled_; }
    bool physicalAreasReviewed() const { return physicalAreasReviewed_; }
    const QString& wholeAreaText() const { return wholeAreaText_; }
    const QString& effectiveFromText() const { return effectiveFromText_; }
    domain::AreaUnit unit() const { return unit_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const QList<domain::PropertyRecord>& properties() const { return properties_; }
    const QList<BuildingSpaceDraft>& spaces() const { return spaces_; }
    const QList<BuildingListingSpaces>& mappings() const { return mappings_; }
    bool customSpaces() const { return customSpaces_; }
    bool profilesIncomplete() const { return profilesIncomplete_; }
    bool wholeAreaSuggested() const { return wholeAreaSuggested_; }
    int wholeAreaRevision() const { return wholeAreaRevision_; }
    const std::optional<QString>& unitMessage() const { return unitMessage_; }
    const std::optional<domain::SharedBuildingConfiguration>& savedBuilding() const {
        return savedBuilding_;
    }
    int formRevision() const { return formRevision_; }

private:
    void notifyListeners();
    void reset();
    void refreshWholeAreaSuggestion();
    bool needsCustomSpaces() const;
    QString areaSignature() const;
    QString signature() const;
    std::optional<QString> precisionMessage(const QString& text) const;
    domain::BuildingLayout layout();
    BuildingListingSpaces* mappingFor(const domain::DomainId& propertyId);
    BuildingSpaceDraft newSpace(const domain::PropertyRecord& property);
    domain::LocalDate today() const;

    BuildingSetupGateway gateway_;
    std::optional<domain::DomainId> groupId_;
    domain::DomainIdGenerator* generator_;
    domain::DomainId portfolioId_;
    Clock clock_;

    bool isLoading_ = true;
    bool isLoaded_ = false;
    bool disposed_ = false;
    bool enabled_ = false;
    bool physicalAreasReviewed_ = false;
    QString wholeAreaText_;
    QString effectiveFromText_;
    domain::AreaUnit unit_ = domain::AreaUnit::squareFeet;
    std::optional<QString> errorMessage_;
    std::optional<QString> smallAreasAcknowledgement_;
    QList<domain::PropertyRecord> properties_;
    QList<BuildingSpaceDraft> spaces_;
    QList<BuildingListingSpaces> mappings_;
    QHash<QString, domain::PropertyUseProfileRecord> profiles_;
    QHash<QString, BuildingSpaceDraft> setAsideSpaces_;
    bool customSpaces_ = false;
    bool profilesIncomplete_ = false;
    bool wholeAreaEdited_ = false;
    bool wholeAreaSuggested_ = false;
    int wholeAreaRevision_ = 0;
    std::optional<QString> unitMessage_;
    std::optional<domain::SharedBuildingConfiguration> savedBuilding_;
    QString savedSignature_;
    int formRevision_ = 0;
    QList<QString> memberIds_;

    QMap<int, Listener> listeners_;
    int nextListenerId_ = 1;
};

}  // namespace corvel::workflows
