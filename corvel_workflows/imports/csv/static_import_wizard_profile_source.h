#pragma once

#include "corvel_workflows/imports/csv/csv_import_profile.h"

#include <QList>

#include <utility>

namespace corvel::workflows {

// The wizard's source of detection profiles: a fixed copy of a profile list, read again at every
// file selection.
class StaticImportWizardProfileSource {
public:
    explicit StaticImportWizardProfileSource(QList<CsvImportProfile> profiles)
        : profiles_(std::move(profiles)) {}

    const QList<CsvImportProfile>& readProfiles() const { return profiles_; }

private:
    QList<CsvImportProfile> profiles_;
};

}  // namespace corvel::workflows
