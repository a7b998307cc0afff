#include "brimwell_desktop/shell/access_journey.h"

#include "brimwell_desktop/theme/corvel_theme.h"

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
    const AppPaletteTokens palette = AppPaletteTokens::light();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (int index = 0; index < 3; ++index) {
        // Check circle before, checked radio now, empty radio later.
        const QString mark = index < step    ? QStringLiteral("✔")
                             : index == step ? QStringLiteral("◉")
                                             : QStringLiteral("○");
        auto* chip = new QLabel(mark + QLatin1Char(' ') + chipLabel(index));
        chip->setObjectName(QStringLiteral("JourneyChip%1").arg(index));
        const QColor background = index == step ? palette.surfaceSubtle : palette.surface;
        const QColor text = index > step ? palette.textSecondary : palette.textPrimary;
        chip->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 12px; padding: 6px 12px; }")
                .arg(background.name(), text.name(), palette.border.name()));
        row->addWidget(chip);
    }
    row->addStretch(1);
}

}  // namespace brimwell::desktop
