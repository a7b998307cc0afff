#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace corvel::data {

// One field unit of a value that travels unit by unit: its name and the content keys it carries.
struct FieldUnit {
    QString name;
    QStringList fields;
};

// The form of a single-row value split into field units, so that edits of different fields on
// different devices merge unit by unit. Every unit change carries the value's "created_at", which
// ties it to one incarnation of the row.
struct FieldUnitForm {
    QString entity;             // the native table
    QString keyField;           // the one key field, also a content key
    QList<FieldUnit> units;     // in the order changes are made and applied
    QString unitPurpose;        // digest purpose comparing unit maps
    QString unsupportedEntity;  // keyOf's code for a change of another entity
};

// The entity key a change names: the change passes the wire check of the change form (its
// failure code passed on as the code), its key holds exactly the key field ("unknown_or_missing_
// field"), its entity is the form's (unsupportedEntity) and the key's value is a record id (the
// id parser's message).
std::expected<QString, sync::SyncFailure> fieldUnitKeyOf(const FieldUnitForm& form,
                                                         const sync::CanonicalValue& change);

// The unit map of `unit` from the content, keys in the unit's order; nullopt for a name that is
// no unit of the form.
std::optional<sync::CanonicalMap> fieldUnitMap(const FieldUnitForm& form,
                                               const sync::CanonicalMap& content,
                                               const QString& unit);

// The changes of every unit whose map differs (by unitPurpose digest) from the previous
// content's, in unit order; every unit without a previous content. The caller checks first that
// both contents belong to the same row incarnation.
sync::CanonicalList fieldUnitChanges(const FieldUnitForm& form, const sync::CanonicalMap& content,
                                     const sync::CanonicalMap* previous);

// The content that results from applying unit changes over the previous content (or over nothing),
// before the value's own decoder checks it: every change names the previous row (or the first
// change's row), each unit at most once, action "set" without blobs, a value of exactly
// "version" "1", an instant-text "created_at" equal to the row's, and the unit's fields. At least
// one unit, and without a previous content every unit, must come. nullopt on any breach.
std::optional<sync::CanonicalMap> applyFieldUnits(const FieldUnitForm& form,
                                                  const sync::CanonicalMap* previous,
                                                  const sync::CanonicalList& changes);

}  // namespace corvel::data
