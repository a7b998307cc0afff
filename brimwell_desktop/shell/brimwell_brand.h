#pragma once

#include <QWidget>

class QBoxLayout;

namespace brimwell::desktop {

// The brand: the logo beside "Brimwell" over "Desktop", or the words under the logo when the
// width is below the minimum row width.
class BrimwellBrand final : public QWidget {
public:
    explicit BrimwellBrand(QWidget* parent = nullptr);

    // The wider of the two words, rounded up, plus the logo and its gap (52).
    int minimumRowWidth() const;
    bool inRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* layout_ = nullptr;
};

}  // namespace brimwell::desktop
