#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace brimwell::desktop {

// A text as a square QR code, at most 360 pixels wide, on a white quiet zone so that it scans in
// the dark theme too.
class InvitationQr final : public QWidget {
public:
    static constexpr int maximumSide = 360;
    static constexpr const char* description =
        "Desktop pairing QR code. Scan with Brimwell on your phone.";

    explicit InvitationQr(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Modules per side; 0 when the text could not be encoded.
    int modules() const { return modules_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int modules_ = 0;
    QList<bool> dark_;
};

}  // namespace brimwell::desktop
