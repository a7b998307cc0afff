#include "brimwell_desktop/preview/invitation_qr.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>

namespace brimwell::desktop {
namespace {

// Modules of white border on each side, as the QR standard asks.
constexpr int kQrQuietZone = 4;

}  // namespace

InvitationQr::InvitationQr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InvitationQr"));
    setAccessibleName(QString::fromLatin1(description));
    setAccessibleDescription(QString::fromLatin1(description));
    setMaximumWidth(maximumSide);
    setMinimumSize(160, 160);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void InvitationQr::setText(const QString& text) {
    text_ = text;
    modules_ = 0;
    dark_.clear();
    const QByteArray utf8 = text.toUtf8();
    if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
        modules_ = code->width;
        dark_.reserve(modules_ * modules_);
        for (int i = 0; i < modules_ * modules_; ++i) {
            dark_.append((code->data[i] & 1) != 0);
        }
        QRcode_free(code);
    }
    update();
}

QSize InvitationQr::sizeHint() const {
    return {maximumSide, maximumSide};
}

int InvitationQr::heightForWidth(int width) const {
    return std::min(width, maximumSide);
}

void InvitationQr::paintEvent(QPaintEvent*) {
    const int side = std::min({width(), height(), maximumSide});
    QPainter painter(this);
    if (modules_ == 0) {
        painter.fillRect(QRect((width() - side) / 2, (height() - side) / 2, side, side), Qt::white);
        return;
    }
    // Whole pixels per module keep the edges sharp enough for a phone camera.
    const int cells = modules_ + 2 * kQrQuietZone;
    const int cell = std::max(1, side / cells);
    const int drawn = cell * cells;
    const QRect square((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    painter.fillRect(square, Qt::white);
    for (int y = 0; y < modules_; ++y) {
        for (int x = 0; x < modules_; ++x) {
            if (dark_[y * modules_ + x]) {
                painter.fillRect(square.x() + (x + kQrQuietZone) * cell,
                                 square.y() + (y + kQrQuietZone) * cell, cell, cell, Qt::black);
            }
        }
    }
}

}  // namespace brimwell::desktop
