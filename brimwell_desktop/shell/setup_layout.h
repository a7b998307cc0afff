#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

namespace brimwell::desktop {

// An aside and a main column: side by side (aside 300 wide, gap 32) from a width of 980, else
// the aside above the main column (gap 20). Centred, at most 1120 wide.
class SetupLayout final : public QWidget {
public:
    static constexpr int twoColumnWidth = 980;

    SetupLayout(const QList<QWidget*>& aside, const QList<QWidget*>& main,
                QWidget* parent = nullptr);
    bool twoColumns() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* layout_ = nullptr;
    QWidget* aside_ = nullptr;
};

}  // namespace brimwell::desktop
