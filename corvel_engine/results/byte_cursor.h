#pragma once

#include "corvel_engine/scalars/money.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvel::engine {

// Appends to a QByteArray through a plain pointer. Room for the most a text
// can take is made once; the pieces are then copied without the capacity and
// detach checks QByteArray::append makes for each. The array is cut to what
// was written when the cursor goes.
class ByteCursor {
public:
    ByteCursor(QByteArray& out, qsizetype most) : out_(out) {
        const qsizetype start = out_.size();
        out_.resize(start + most);
        cursor_ = out_.data() + start;
        end_ = cursor_ + most;
    }
    ~ByteCursor() { out_.resize(cursor_ - out_.constData()); }
    ByteCursor(const ByteCursor&) = delete;
    ByteCursor& operator=(const ByteCursor&) = delete;

    void put(char c) {
        Q_ASSERT(cursor_ < end_);
        *cursor_++ = c;
    }
    void put(QByteArrayView bytes) {
        Q_ASSERT(bytes.size() <= end_ - cursor_);
        std::memcpy(cursor_, bytes.data(), static_cast<std::size_t>(bytes.size()));
        cursor_ += bytes.size();
    }
    void put(std::string_view text) {
        put(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    }
    // A text of ASCII code units (ids and codes), one byte each.
    void ascii(const QString& text) {
        Q_ASSERT(text.size() <= end_ - cursor_);
        for (const QChar ch : text) {
            *cursor_++ = static_cast<char>(ch.unicode());
        }
    }
    void decimal(std::int64_t value) {
        Q_ASSERT(end_ - cursor_ >= 20);
        cursor_ = std::to_chars(cursor_, end_, value).ptr;
    }
    // {"minor_units": decimal text, "currency_code"}: at most
    // kMoneyBytes plus the currency code's length.
    void money(const Money& amount) {
        put(QByteArrayView("{\"minor_units\":\""));
        decimal(amount.minorUnits());
        put(QByteArrayView("\",\"currency_code\":\""));
        // Currency codes are three upper-case ASCII letters.
        ascii(amount.currencyCode().text());
        put(QByteArrayView("\"}"));
    }
    static constexpr qsizetype kMoneyBytes = 60;

private:
    QByteArray& out_;
    char* cursor_;
    char* end_;
};

}  // namespace corvel::engine
