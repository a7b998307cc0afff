#include "corvel_data/repositories/property_scope_support.h"
#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"
#include "corvel_domain/audit/audit_event.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/properties/property_listing_platform_catalog.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace corvel::data {

using domain::DomainId;
using domain::PropertyListingPlatformCatalog;
using domain::PropertyListingPlatformDefinition;
using domain::PropertyListingPlatformFailure;
using domain::PropertyListingPlatformFailureKind;
using domain::PropertyListingPlatformKind;
using domain::PropertyListingPlatformRecord;
using domain::PropertyListingPlatformReplacement;
using property_scope::need;
using property_scope::raiseCorrupt;

namespace {

using PlatformKind = PropertyListingPlatformFailureKind;

template <typename T>
using PlatformStep = std::expected<T, PropertyListingPlatformFailure>;

constexpr int platformConstraintPrimaryCode = 19;
constexpr int platformLabelLimit = 80;

std::unexpected<PropertyListingPlatformFailure> platformReject(PlatformKind kind, const char* code,
                                                               bool retryable = false) {
    return std::unexpected(
        PropertyListingPlatformFailure(kind, QString::fromLatin1(code), retryable));
}

std::unexpected<PropertyListingPlatformFailure> platformStaleAssociation() {
    return platformReject(PlatformKind::staleAssociation,
                          "property_listing_platform_association_stale", true);
}

std::unexpected<PropertyListingPlatformFailure> platformStaleProperty() {
    return platformReject(PlatformKind::staleProperty, "property_listing_platform_property_stale",
                          true);
}

PropertyListingPlatformFailure platformMapError(std::exception_ptr raised) noexcept {
    try {
        const domain::PersistenceFailure classified = classifyPersistenceFailure(raised);
        if (classified.kind() == domain::PersistenceFailureKind::cancelled) {
            return PropertyListingPlatformFailure(
                PlatformKind::cancelled, QStringLiteral("property_listing_platform_cancelled"),
                true, classified);
        }
        try {
            std::rethrow_exception(raised);
        } catch (const PersistenceException& exception) {
            const auto* error = std::get_if<sqlite::SqliteError>(&exception.error());
            if (error != nullptr && error->primaryCode() == platformConstraintPrimaryCode) {
                return PropertyListingPlatformFailure(
                    PlatformKind::conflict,
                    QStringLiteral("property_listing_platform_constraint_conflict"), false,
                    classified);
            }
        } catch (...) {
        }
        return PropertyListingPlatformFailure::fromPersistenceFailure(classified);
    } catch (...) {
        return PropertyListingPlatformFailure::fromPersistenceFailure(
            persistence_failures::internalFailure());
    }
}

template <typename T, typename Body>
domain::PropertyListingPlatformResult<T> platformRead(Body&& body) noexcept {
    try {
        PlatformStep<T> outcome = body();
        if (!outcome) {
            return domain::PropertyListingPlatformRejected<T>(std::move(outcome.error()));
        }
        return domain::PropertyListingPlatformSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::PropertyListingPlatformRejected<T>(
            platformMapError(std::current_exception()));
    }
}

// One RepositoryWrite: a refusal inside it or anything raised rolls every write of the call back.
template <typename T, typename Body>
domain::PropertyListingPlatformResult<T> platformWrite(sqlite::Connection& connection,
                                                       Body&& body) noexcept {
    try {
        RepositoryWrite write = need(RepositoryWrite::begin(connection));
        PlatformStep<T> outcome = body();
        if (!outcome) {
            return domain::PropertyListingPlatformRejected<T>(std::move(outcome.error()));
        }
        need(write.commit());
        return domain::PropertyListingPlatformSuccess<T>(std::move(*outcome));
    } catch (...) {
        return domain::PropertyListingPlatformRejected<T>(
            platformMapError(std::current_exception()));
    }
}

struct PlatformOwner {
    QString portfolioId;
    bool archived = false;
    int version = 1;
};

std::optional<PlatformOwner> platformOwner(sqlite::Connection& connection,
                                           const DomainId& propertyId) {
    auto statement = need(connection.query(
        "SELECT properties_.portfolio_id AS portfolio_id, properties_.archived_at AS archived_at, "
        "extensions.version AS version FROM properties properties_ LEFT JOIN "
        "property_lifecycle_extensions extensions ON extensions.property_id = properties_.id AND "
        "extensions.portfolio_id = properties_.portfolio_id WHERE properties_.id = ?",
        propertyId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    PlatformOwner owner{statement.columnText(0), !statement.isNull(1), 0};
    if (statement.isNull(2) || statement.columnType(2) != sqlite::ColumnType::Integer ||
        statement.columnInt64(2) < 1 ||
        statement.columnInt64(2) > std::numeric_limits<int>::max()) {
        raiseCorrupt("property_listing_platform_property_extension");
    }
    owner.version = static_cast<int>(statement.columnInt64(2));
    statement.reset();
    return owner;
}

// The owner of a read or a write: missing and foreign listings are refused alike for both.
PlatformStep<PlatformOwner> platformOwnerOf(sqlite::Connection& connection,
                                            const DomainId& portfolioId,
                                            const DomainId& propertyId) {
    auto owner = platformOwner(connection, propertyId);
    if (!owner) {
        return platformReject(PlatformKind::notFound,
                              "property_listing_platform_property_not_found");
    }
    if (owner->portfolioId != portfolioId.text()) {
        return platformReject(PlatformKind::portfolioMismatch,
                              "property_listing_platform_portfolio_mismatch");
    }
    return *owner;
}

// A stored row, checked as strictly as a new one; the record shows the validated definition,
// so a built-in platform always carries the catalog's label.
PropertyListingPlatformRecord platformRecord(const sqlite::Statement& row) {
    const QString key = row.columnText(3);
    const QString label = row.columnText(4);
    const auto kind = row.columnInt64(5) == 1 ? PropertyListingPlatformKind::custom
                                              : PropertyListingPlatformKind::builtIn;
    const auto validated = PropertyListingPlatformCatalog::validate({key, label, kind});
    if (validated.isRejected()) {
        raiseCorrupt("property_listing_platform_persisted_value");
    }
    const std::optional<QString> normalized =
        domain::PropertyListingPlatformLabelPolicy::normalize(label);
    if (!normalized || (kind == PropertyListingPlatformKind::custom && *normalized != label)) {
        raiseCorrupt("property_listing_platform_persisted_label");
    }
    const std::int64_t version = row.columnInt64(6);
    if (version < 1 || version > std::numeric_limits<int>::max()) {
        raiseCorrupt("property_listing_platform_persisted_version");
    }
    const QString archivedAt = row.columnText(9);
    return PropertyListingPlatformRecord{
        .id = property_scope::storedId(row.columnText(0)),
        .portfolio_id = property_scope::storedId(row.columnText(1)),
        .property_id = property_scope::storedId(row.columnText(2)),
        .platform_key = validated.value().key,
        .display_label = validated.value().label,
        .kind = kind,
        .version = static_cast<int>(version),
        .created_at = property_scope::storedInstant(row.columnText(7)),
        .updated_at = property_scope::storedInstant(row.columnText(8)),
        .archived_at = property_scope::storedOptionalInstant(archivedAt),
    };
}

QList<PropertyListingPlatformRecord> platformRows(sqlite::Connection& connection,
                                                  const DomainId& portfolioId,
                                                  const DomainId& propertyId,
                                                  bool includeArchived) {
    const QByteArray sql =
        QByteArray(
            "SELECT id, portfolio_id, property_id, platform_key, display_label, is_custom, "
            "version, created_at, updated_at, archived_at FROM property_listing_platforms "
            "WHERE portfolio_id = ? AND property_id = ? ") +
        (includeArchived ? "" : "AND archived_at IS NULL ") +
        "ORDER BY (archived_at IS NOT NULL), lower(display_label), platform_key, created_at, id";
    auto statement = need(connection.query(sql, portfolioId.text(), propertyId.text()));
    // The record's fields are const, so the list is built in one piece rather than appended to.
    std::vector<PropertyListingPlatformRecord> records;
    need(statement.forEach(
        [&records](const sqlite::Statement& row) { records.push_back(platformRecord(row)); }));
    return QList<PropertyListingPlatformRecord>(records.begin(), records.end());
}

bool platformKnownKey(const QString& key) {
    return PropertyListingPlatformCatalog::builtInForKey(key).has_value() ||
           PropertyListingPlatformCatalog::isCanonicalCustomKey(key);
}

struct PlatformDesired {
    DomainId proposedId;
    PropertyListingPlatformDefinition definition;
};

// The command's desired platforms by key, in the desired order, or the refusal of steps that need
// no database.
PlatformStep<QList<PlatformDesired>> platformValidatedCommand(
    const domain::ReplacePropertyListingPlatformsCommand& command) {
    if (command.expectedPropertyVersion < 1) {
        return platformReject(PlatformKind::invalidInput,
                              "property_listing_platform_property_version_invalid");
    }
    QSet<QString> expectedIds;
    QSet<QString> expectedKeys;
    for (const auto& expectation : command.expectations) {
        if (expectation.version < 1 || expectedIds.contains(expectation.id.text()) ||
            expectedKeys.contains(expectation.platformKey) ||
            !platformKnownKey(expectation.platformKey)) {
            return platformReject(PlatformKind::invalidInput,
                                  "property_listing_platform_expectation_invalid");
        }
        expectedIds.insert(expectation.id.text());
        expectedKeys.insert(expectation.platformKey);
    }
    QSet<QString> proposedIds;
    QList<PropertyListingPlatformDefinition> definitions;
    for (const auto& desired : command.desired) {
        if (proposedIds.contains(desired.proposedId.text())) {
            return platformReject(PlatformKind::invalidInput,
                                  "property_listing_platform_proposed_id_duplicate");
        }
        proposedIds.insert(desired.proposedId.text());
        definitions.append(desired.definition());
    }
    const auto validated = PropertyListingPlatformCatalog::validateDistinct(definitions);
    if (validated.isRejected()) {
        return std::unexpected(PropertyListingPlatformFailure(PlatformKind::invalidInput,
                                                              validated.failure().code(), false));
    }
    QList<PlatformDesired> desired;
    for (qsizetype i = 0; i < command.desired.size(); ++i) {
        desired.append(PlatformDesired{command.desired[i].proposedId, validated.value()[i]});
    }
    return desired;
}

bool platformMatchesExpectations(
    const QList<PropertyListingPlatformRecord>& current,
    const QList<domain::PropertyListingPlatformExpectation>& expectations) {
    if (current.size() != expectations.size()) {
        return false;
    }
    for (const auto& record : current) {
        const bool expected = std::any_of(
            expectations.begin(), expectations.end(), [&record](const auto& expectation) {
                return expectation.platformKey == record.platform_key &&
                       expectation.id == record.id && expectation.version == record.version;
            });
        if (!expected) {
            return false;
        }
    }
    return true;
}

const PlatformDesired* platformDesiredFor(const QList<PlatformDesired>& desired,
                                          const QString& key) {
    for (const PlatformDesired& entry : desired) {
        if (entry.definition.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

bool platformSetChanged(const QList<PropertyListingPlatformRecord>& current,
                        const QList<PlatformDesired>& desired) {
    if (current.size() != desired.size()) {
        return true;
    }
    for (const auto& record : current) {
        const PlatformDesired* wanted = platformDesiredFor(desired, record.platform_key);
        if (wanted == nullptr || wanted->definition.kind != record.kind ||
            wanted->definition.label != record.display_label) {
            return true;
        }
    }
    return false;
}

// Updates one current row from `version` to `version + 1`; false when it was no longer there at
// that version.
bool platformUpdate(sqlite::Connection& connection, QByteArrayView sql, const QString& value,
                    const QString& now, const PropertyListingPlatformRecord& record, int version) {
    need(connection.run(sql, value, now, version + 1, record.id.text(), record.portfolio_id.text(),
                        record.property_id.text(), version));
    return connection.changes() == 1;
}

constexpr char platformLabelUpdate[] =
    "UPDATE property_listing_platforms SET display_label = ?, updated_at = ?, version = ? WHERE "
    "id = ? AND portfolio_id = ? AND property_id = ? AND version = ? AND archived_at IS NULL";

}  // namespace

SqlPropertyScopeRepository::PlatformResult<QList<PropertyListingPlatformRecord>>
SqlPropertyScopeRepository::platformsForProperty(const DomainId& portfolioId,
                                                 const DomainId& propertyId,
                                                 bool includeArchived) const {
    using Value = QList<PropertyListingPlatformRecord>;
    return platformRead<Value>([&]() -> PlatformStep<Value> {
        if (auto owner = platformOwnerOf(*connection_, portfolioId, propertyId); !owner) {
            return std::unexpected(std::move(owner.error()));
        }
        return platformRows(*connection_, portfolioId, propertyId, includeArchived);
    });
}

SqlPropertyScopeRepository::PlatformResult<PropertyListingPlatformReplacement>
SqlPropertyScopeRepository::replaceCurrentPlatforms(
    const domain::ReplacePropertyListingPlatformsCommand& command) {
    using Value = PropertyListingPlatformReplacement;
    auto validated = platformValidatedCommand(command);
    if (!validated) {
        return domain::PropertyListingPlatformRejected<Value>(std::move(validated.error()));
    }
    const QList<PlatformDesired> desired = std::move(*validated);
    return platformWrite<Value>(*connection_, [&]() -> PlatformStep<Value> {
        auto owner = platformOwnerOf(*connection_, command.portfolioId, command.propertyId);
        if (!owner) {
            return std::unexpected(std::move(owner.error()));
        }
        if (owner->archived) {
            return platformReject(PlatformKind::archived,
                                  "property_listing_platform_property_archived");
        }
        const int propertyVersion = owner->version;
        if (propertyVersion != command.expectedPropertyVersion) {
            return platformStaleProperty();
        }
        const QList<PropertyListingPlatformRecord> current =
            platformRows(*connection_, command.portfolioId, command.propertyId, false);
        if (!platformMatchesExpectations(current, command.expectations)) {
            return platformStaleAssociation();
        }
        if (!platformSetChanged(current, desired)) {
            return Value{propertyVersion, false, current};
        }
        const QString now = property_scope::stampOf(command.time);

        QList<const PropertyListingPlatformRecord*> kept;
        for (const auto& record : current) {
            if (platformDesiredFor(desired, record.platform_key) != nullptr) {
                kept.append(&record);
                continue;
            }
            need(connection_->run(
                "UPDATE property_listing_platforms SET archived_at = ?, updated_at = ?, version "
                "= ? WHERE id = ? AND portfolio_id = ? AND property_id = ? AND version = ? AND "
                "archived_at IS NULL",
                now, now, record.version + 1, record.id.text(), record.portfolio_id.text(),
                record.property_id.text(), record.version));
            if (connection_->changes() != 1) {
                return platformStaleAssociation();
            }
        }

        // Kept custom labels are unique, so two kept platforms that exchange labels (or a chain
        // of them) would collide: such a row first moves to a temporary label no label uses.
        QSet<QString> labelsInUse;
        for (const auto& record : current) {
            if (record.kind == PropertyListingPlatformKind::custom) {
                labelsInUse.insert(
                    PropertyListingPlatformCatalog::labelComparisonKey(record.display_label));
            }
        }
        for (const PlatformDesired& entry : desired) {
            if (entry.definition.kind == PropertyListingPlatformKind::custom) {
                labelsInUse.insert(
                    PropertyListingPlatformCatalog::labelComparisonKey(entry.definition.label));
            }
        }
        struct Relabel {
            const PropertyListingPlatformRecord* record;
            QString label;
            std::optional<QString> temporary;
        };
        QList<Relabel> relabels;
        for (const PropertyListingPlatformRecord* record : kept) {
            const QString& label =
                platformDesiredFor(desired, record->platform_key)->definition.label;
            if (label == record->display_label) {
                continue;
            }
            const QString wanted = PropertyListingPlatformCatalog::labelComparisonKey(label);
            const bool collides = std::any_of(kept.begin(), kept.end(), [&](const auto* other) {
                return other != record && other->kind == PropertyListingPlatformKind::custom &&
                       PropertyListingPlatformCatalog::labelComparisonKey(other->display_label) ==
                           wanted;
            });
            Relabel relabel{record, label, std::nullopt};
            if (collides) {
                for (int j = 0;; ++j) {
                    const QString candidate =
                        QStringLiteral("~%1:%2").arg(j).arg(record->id.text());
                    if (candidate.size() > platformLabelLimit) {
                        raiseCorrupt("property_listing_platform_temporary_label_exhausted");
                    }
                    const QString candidateKey =
                        PropertyListingPlatformCatalog::labelComparisonKey(candidate);
                    if (!labelsInUse.contains(candidateKey)) {
                        labelsInUse.insert(candidateKey);
                        relabel.temporary = candidate;
                        break;
                    }
                }
            }
            relabels.append(relabel);
        }
        for (const Relabel& relabel : relabels) {
            if (relabel.temporary &&
                !platformUpdate(*connection_, platformLabelUpdate, *relabel.temporary, now,
                                *relabel.record, relabel.record->version)) {
                return platformStaleAssociation();
            }
        }
        for (const Relabel& relabel : relabels) {
            if (!relabel.temporary &&
                !platformUpdate(*connection_, platformLabelUpdate, relabel.label, now,
                                *relabel.record, relabel.record->version)) {
                return platformStaleAssociation();
            }
        }
        for (const Relabel& relabel : relabels) {
            if (relabel.temporary &&
                !platformUpdate(*connection_, platformLabelUpdate, relabel.label, now,
                                *relabel.record, relabel.record->version + 1)) {
                return platformStaleAssociation();
            }
        }

        for (const PlatformDesired& entry : desired) {
            const bool present =
                std::any_of(kept.begin(), kept.end(), [&entry](const auto* record) {
                    return record->platform_key == entry.definition.key;
                });
            if (present) {
                continue;
            }
            need(connection_->run(
                "INSERT INTO property_listing_platforms (id, portfolio_id, property_id, "
                "platform_key, display_label, is_custom, version, created_at, updated_at, "
                "archived_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, NULL)",
                entry.proposedId.text(), command.portfolioId.text(), command.propertyId.text(),
                entry.definition.key, entry.definition.label,
                entry.definition.kind == PropertyListingPlatformKind::custom ? 1 : 0, now, now));
        }

        need(connection_->run(
            "UPDATE property_lifecycle_extensions SET version = ?, updated_at = ? WHERE "
            "property_id = ? AND portfolio_id = ? AND version = ?",
            propertyVersion + 1, now, command.propertyId.text(), command.portfolioId.text(),
            propertyVersion));
        if (connection_->changes() != 1) {
            return platformStaleProperty();
        }
        need(connection_->run(
            "UPDATE properties SET updated_at = ? WHERE id = ? AND portfolio_id = ? AND "
            "archived_at IS NULL",
            now, command.propertyId.text(), command.portfolioId.text()));
        if (connection_->changes() != 1) {
            raiseCorrupt("property_listing_platform_property_cardinality");
        }

        auto metadata = domain::SafeAuditMetadata::tryCreate(
            {{QStringLiteral("operation"), QStringLiteral("property_listing_platform_replace")},
             {QStringLiteral("record_count"), QString::number(desired.size())}});
        if (!metadata) {
            raiseCorrupt("property_listing_platform_audit_metadata");
        }
        need(insertAuditEventRow(
            *connection_,
            domain::AuditEvent(idGenerator_->next(), command.portfolioId, command.time,
                               domain::AuditActorKind::user,
                               domain::AuditActionKind::propertyUpdated, QStringLiteral("property"),
                               command.propertyId, command.correlationId, std::move(*metadata))));

        return Value{propertyVersion + 1, true,
                     platformRows(*connection_, command.portfolioId, command.propertyId, false)};
    });
}

}  // namespace corvel::data
