#include "brimwell_desktop/navigation/desktop_navigation_frame.h"

#include "brimwell_desktop/shell/brimwell_brand.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace brimwell::desktop {
namespace {

QToolButton* frameIconButton(const QString& name, const QString& iconName, const QString& tooltip,
                             const std::function<void()>& action) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(QIcon::fromTheme(iconName));
    button->setText(tooltip.section(QLatin1Char(' '), 0, 0));
    button->setToolTip(tooltip);
    button->setEnabled(static_cast<bool>(action));
    if (action) {
        QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
    }
    return button;
}

QFrame* frameDivider(bool vertical) {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("CorvelDivider"));
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

}  // namespace

DesktopNavigationFrame::DesktopNavigationFrame(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("DesktopNavigationFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new QWidget;
    rail_->setObjectName(QStringLiteral("NavigationRail"));
    auto* railColumn = new QVBoxLayout(rail_);
    railColumn->setContentsMargins(0, 0, 0, 0);
    navigation_ = buildNavigation();
    railColumn->addWidget(navigation_);
    rail_->setFixedWidth(railWidth());
    divider_ = frameDivider(true);
    row->addWidget(rail_);
    row->addWidget(divider_);

    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QScrollArea;
    header_->setObjectName(QStringLiteral("HeaderArea"));
    header_->setWidgetResizable(true);
    header_->setFrameShape(QFrame::NoFrame);
    auto* headerContent = new QWidget;
    headerContent->setObjectName(QStringLiteral("HeaderContent"));
    auto* headerColumn = new QVBoxLayout(headerContent);
    auto* headerRow = new QHBoxLayout;
    menu_ = frameIconButton(QStringLiteral("navigation.menu"), QStringLiteral("menu"),
                            QStringLiteral("Open navigation"), [this] { openDrawer(); });
    headerRow->addWidget(menu_);
    auto* captionColumn = new QVBoxLayout;
    auto* caption = new QLabel(inputs_.caption);
    caption->setObjectName(QStringLiteral("FrameCaption"));
    caption->setFont(CorvelTheme::typography(TextRole::bodySmall).textStyle({}).font);
    captionColumn->addWidget(caption);
    if (inputs_.scopeView != nullptr) {
        captionColumn->addWidget(inputs_.scopeView);
    }
    headerRow->addLayout(captionColumn, 1);
    headerRow->addWidget(frameIconButton(QStringLiteral("frame.help"), QStringLiteral("help"),
                                         QStringLiteral("Help for this page (F1)"), inputs_.help));
    headerRow->addWidget(
        frameIconButton(QStringLiteral("frame.listings"), QStringLiteral("home_work"),
                        QStringLiteral("Manage rental listings"), inputs_.manageListings));
    headerRow->addWidget(frameIconButton(QStringLiteral("frame.refresh"), QStringLiteral("refresh"),
                                         QStringLiteral("Refresh records (F5)"), inputs_.refresh));
    headerColumn->addLayout(headerRow);
    headerColumn->addWidget(frameDivider(false));
    if (inputs_.simulated) {
        auto* simulated = new QLabel(QStringLiteral(
            "SIMULATED · Fictional records. Pair and complete initial sync to enter your own "
            "records."));
        simulated->setObjectName(QStringLiteral("SimulatedLine"));
        simulated->setWordWrap(true);
        simulated->setFont(CorvelTheme::typography(TextRole::bodySmall).textStyle({}).font);
        headerColumn->addWidget(simulated);
    }
    header_->setWidget(headerContent);
    column->addWidget(header_);
    if (inputs_.body != nullptr) {
        column->addWidget(inputs_.body, 1);
    } else {
        column->addStretch(1);
    }
    row->addWidget(content_, 1);

    // The drawer floats over the content; it holds the same navigation when the window is narrow.
    drawer_ = new QFrame(this);
    drawer_->setObjectName(QStringLiteral("NavigationDrawer"));
    new QVBoxLayout(drawer_);
    drawer_->hide();
    layoutFor(width());
}

int DesktopNavigationFrame::railWidth() const {
    return std::max(248, BrimwellBrand().minimumRowWidth() + 48);
}

QWidget* DesktopNavigationFrame::buildNavigation() {
    auto* navigation = new QWidget;
    navigation->setObjectName(QStringLiteral("Navigation"));
    auto* outer = new QVBoxLayout(navigation);
    outer->setContentsMargins(0, 0, 0, 0);
    // The list scrolls on a short window instead of holding the window's height.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("NavigationList"));
    scroll->setWidget(list);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(4);
    column->addWidget(new BrimwellBrand);
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("navigation.add"));
    add->setIcon(QIcon::fromTheme(QStringLiteral("add")));
    add->setEnabled(static_cast<bool>(inputs_.add));
    connect(add, &QPushButton::clicked, this, [this] {
        closeDrawer();
        if (inputs_.add) {
            inputs_.add();
        }
    });
    column->addWidget(add);
    // Colours come from the style sheet of the theme applied above the frame, so that a change of
    // form restyles the rows too.
    for (const DesktopDestination destination :
         desktopDestinationsShown(inputs_.destination, inputs_.sidebarPreferences)) {
        // A button reads "&" as a mnemonic mark.
        auto* entry = new QPushButton(
            desktopDestinationLabel(destination).replace(u'&', QStringLiteral("&&")));
        entry->setObjectName(QStringLiteral("navigation.") + desktopDestinationName(destination));
        entry->setIcon(QIcon::fromTheme(desktopDestinationIcon(destination)));
        entry->setFlat(true);
        const bool selected = destination == inputs_.destination;
        entry->setCheckable(true);
        entry->setChecked(selected);
        entry->setProperty("navigationEntry", true);
        entry->setProperty("current", selected);
        connect(entry, &QPushButton::clicked, this, [this, destination] {
            // The drawer closes before the page changes.
            closeDrawer();
            if (inputs_.navigate) {
                inputs_.navigate(destination);
            }
        });
        column->addWidget(entry);
    }
    if (inputs_.simulated) {
        auto* chip = new QLabel(QStringLiteral("SIMULATED"));
        chip->setObjectName(QStringLiteral("SimulatedChip"));
        column->addWidget(chip, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    return navigation;
}

bool DesktopNavigationFrame::railShown() const {
    return wide_;
}

bool DesktopNavigationFrame::drawerOpen() const {
    return drawer_->isVisible();
}

void DesktopNavigationFrame::openDrawer() {
    if (wide_) {
        return;
    }
    drawer_->setGeometry(0, 0, railWidth(), height());
    drawer_->show();
    drawer_->raise();
}

void DesktopNavigationFrame::closeDrawer() {
    drawer_->hide();
}

void DesktopNavigationFrame::layoutFor(int width) {
    const bool wide = width >= railWidthThreshold;
    if (wide != wide_ || navigation_->parentWidget() == nullptr) {
        wide_ = wide;
    }
    QWidget* home = wide_ ? rail_ : drawer_;
    if (navigation_->parentWidget() != home) {
        home->layout()->addWidget(navigation_);
    }
    rail_->setVisible(wide_);
    divider_->setVisible(wide_);
    menu_->setVisible(!wide_);
    if (wide_) {
        drawer_->hide();
    } else if (drawer_->isVisible()) {
        drawer_->setGeometry(0, 0, railWidth(), height());
    }
    header_->setMaximumHeight(std::max(1, static_cast<int>(height() * 0.35)));
}

void DesktopNavigationFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFor(width());
}

DesktopPageHeader::DesktopPageHeader(const QString& title, const QList<QWidget*>& actions,
                                     QWidget* parent)
    : QWidget(parent) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("PageTitle"));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    heading->setFont(CorvelTheme::typography(TextRole::headlineMedium).textStyle({}).font);
    heading->setWordWrap(true);
    layout_->addWidget(heading, 1);
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(8);
    for (QWidget* action : actions) {
        actionRow->addWidget(action);
    }
    layout_->addLayout(actionRow);
}

bool DesktopPageHeader::oneRow() const {
    return layout_->direction() == QBoxLayout::LeftToRight;
}

void DesktopPageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 14 points at most 21 after scaling: the font's size is the scaler here.
    const double scale = font().pointSizeF() > 0 ? font().pointSizeF() / 10.0 : 1.0;
    const bool oneRow = width() >= 800 && scale <= 1.5;
    layout_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(oneRow ? 8 : 16);
}

DesktopPageBody::DesktopPageBody(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    child->setMaximumWidth(maximumBodyWidth);
    row->addWidget(child, 1, Qt::AlignTop | Qt::AlignHCenter);
}

DesktopScopeField::DesktopScopeField(const std::optional<QString>& selected,
                                     const QStringList& items,
                                     std::function<void(const QString&)> changed, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.scope"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Viewing")));
    auto* box = new QComboBox;
    box->addItems(items);
    box->setPlaceholderText(QStringLiteral("Choose rental listing or group"));
    box->setCurrentIndex(selected ? items.indexOf(*selected) : -1);
    box->setEnabled(static_cast<bool>(changed));
    if (changed) {
        connect(box, &QComboBox::textActivated, this,
                [changed](const QString& text) { changed(text); });
    }
    column->addWidget(box);
}

}  // namespace brimwell::desktop
