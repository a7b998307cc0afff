#pragma once

#include "corvel_domain/imports/import_enums.h"

#include <QString>
#include <QStringList>

namespace corvel::workflows {

// Identity and header contract of one version of a CSV profile. Immutable.
class ImportParserProfileDescriptor {
public:
    ImportParserProfileDescriptor(QString id, QString version,
                                  domain::ImportProfileSupportState supportState,
                                  QString reportFamily, QStringList currencies,
                                  QStringList requiredHeaderKeys, QStringList optionalHeaderKeys);

    // A stable identifier ("airbnb_reservations_us_en").
    const QString& id() const { return id_; }
    // Semantic version text of this profile version ("1.1.0").
    const QString& version() const { return version_; }
    domain::ImportProfileSupportState supportState() const { return supportState_; }
    // The export family the layout belongs to; shared by every version of a profile.
    const QString& reportFamily() const { return reportFamily_; }
    // Accepted currency codes.
    const QStringList& currencies() const { return currencies_; }
    // Semantic keys that must be present in the header, in the profile's order.
    const QStringList& requiredHeaderKeys() const { return requiredHeaderKeys_; }
    // Semantic keys that may be present.
    const QStringList& optionalHeaderKeys() const { return optionalHeaderKeys_; }

    friend bool operator==(const ImportParserProfileDescriptor&,
                           const ImportParserProfileDescriptor&) = default;

private:
    QString id_;
    QString version_;
    domain::ImportProfileSupportState supportState_;
    QString reportFamily_;
    QStringList currencies_;
    QStringList requiredHeaderKeys_;
    QStringList optionalHeaderKeys_;
};

}  // namespace corvel::workflows
