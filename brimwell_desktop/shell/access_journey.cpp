#include "brimwell_desktop/shell/access_journey.h"

#include <QHBoxLayout>
#include <QLabel>

#include <array>

namespace brimwell::desktop {

QString AccessJourney::chipLabel(int index) {
    static const std::array<const char*, 3> names{"Pair with phone", "Verify first sync",
                                                  "Use your workspace"};
    return QStringLiteral("%1  %2").arg(index + 1).arg(QString::fromLatin1(names.at(index)));
}

AccessJourney::AccessJourney(int step, QWidget* parent) : QWidget(parent), step_(step) {
    setObjectName(QStringLiteral("AccessJourney"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (int index = 0; index < 3; ++index) {
        // Check circle before, checked radio now, empty radio later.
        const QString mark = index < step    ? QStringLiteral("✔")
                             : index == step ? QStringLiteral("◉")
                                             : QStringLiteral("○");
        auto* chip = new QLabel(mark + QLatin1Char(' ') + chipLabel(index));
        chip->setObjectName(QStringLiteral("JourneyChip%1").arg(index));
        // The applied theme colours the chip by its place in the journey, in either form.
        chip->setProperty("journeyStep", index < step    ? QStringLiteral("done")
                                         : index == step ? QStringLiteral("current")
                                                         : QStringLiteral("later"));
        row->addWidget(chip);
    }
    row->addStretch(1);
}

}  // namespace brimwell::desktop
