#pragma once

#include <QByteArray>
#include <QString>

namespace brimwell::desktop::trust {

// Overwrites the bytes with zeros when this array is their only holder; a
// shared array is left alone (writing would only detach a copy).
void wipeBytes(QByteArray& bytes) noexcept;
// The same for the UTF-16 units of a text that held key material.
void wipeText(QString& text) noexcept;

// Wipes an array it owns when it goes out of scope, on every path.
class WipeOnExit {
public:
    explicit WipeOnExit(QByteArray& bytes) : bytes_(bytes) {}
    ~WipeOnExit() { wipeBytes(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    QByteArray& bytes_;
};

}  // namespace brimwell::desktop::trust
