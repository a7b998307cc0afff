#pragma once

#include "corvel_base/text/enum_text.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::domain {

// Whether a content class may travel in a backup.
enum class BackupCatalogDecision {
    include,
    // Only the document candidate fields: carried when confirmed.
    conditional,
    // The record travels with only the fields a restore needs.
    includeMinimized,
    // Must never be in a backup.
    exclude
};

enum class BackupRetentionClass {
    ephemeral,
    externalUserControlled,
    recalculable,
    authoritative,
    historical,
    conditionalConfirmed
};

// "include", "conditional", "include-minimized", "exclude".
QString backupCatalogDecisionWireText(BackupCatalogDecision decision);
std::optional<BackupCatalogDecision> backupCatalogDecisionFromWireText(QStringView text);
// "ephemeral", "external-user-controlled", "recalculable", "authoritative", "historical",
// "conditional-confirmed".
QString backupRetentionClassWireText(BackupRetentionClass retention);
std::optional<BackupRetentionClass> backupRetentionClassFromWireText(QStringView text);

// One kind of content a backup could touch. Only the catalog makes them.
class BackupContentClass {
public:
    // "entity." + record name for database records, another prefix for other content.
    const QString& id() const { return id_; }
    const QString& recordName() const { return recordName_; }
    BackupCatalogDecision decision() const { return decision_; }
    BackupRetentionClass retention() const { return retention_; }
    // The parts of the backup design that govern the class.
    const QString& reference() const { return reference_; }

    friend bool operator==(const BackupContentClass&, const BackupContentClass&) = default;

private:
    friend class BackupContentCatalog;
    BackupContentClass(QString id, QString recordName, BackupCatalogDecision decision,
                       BackupRetentionClass retention, QString reference)
        : id_(std::move(id)),
          recordName_(std::move(recordName)),
          decision_(decision),
          retention_(retention),
          reference_(std::move(reference)) {}

    QString id_;
    QString recordName_;
    BackupCatalogDecision decision_;
    BackupRetentionClass retention_;
    QString reference_;
};

// The one accepted list of what backups, restores and the HTML export may carry: 49 record
// classes, three payload classes and six classes that must never be in a backup.
class BackupContentCatalog {
public:
    static constexpr qsizetype kClassCount = 58;
    static constexpr qsizetype kEntityClassCount = 49;

    // All classes in catalog order.
    static const QList<BackupContentClass>& classes();
    // The class whose id equals the text exactly (no case folding), or nullptr.
    static const BackupContentClass* byId(QStringView id);
    // The classes whose id starts with "entity.", in catalog order; a new list on every call.
    static QList<BackupContentClass> entityClasses();
};

base::EnumTextTable enumTextTable(BackupCatalogDecision);
base::EnumTextTable enumTextTable(BackupRetentionClass);

}  // namespace corvel::domain
