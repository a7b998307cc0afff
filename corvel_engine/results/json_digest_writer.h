#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace corvel::engine {

// Streams a compact JSON text straight into SHA-256, so that a result with
// hundreds of thousands of traces is fingerprinted without first building the
// whole document as one tree. The bytes fed to the digest are exactly those
// base::writeCompactJson would write for the same members in the same order.
class JsonDigestWriter {
public:
    JsonDigestWriter() = default;
    // Hands every byte, in order and in chunks, also to `tap`: a benchmark
    // digests the very same bytes again to measure what hashing alone costs.
    explicit JsonDigestWriter(std::function<void(QByteArrayView)> tap) : tap_(std::move(tap)) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next object member; ASCII keys only.
    void key(const char* latin1Key);
    void value(const base::JsonValue& value);
    // A value already written as compact JSON (a cached record form).
    void compactValue(QByteArrayView compactJson);
    // A value whose compact text `write` appends to the QByteArray it is given,
    // straight into the digest's buffer.
    template <typename Write>
    void compactValueWith(Write&& write) {
        beforeValue();
        write(buffer_);
        if (buffer_.size() >= kFlushThreshold) {
            flush();
        }
    }
    void member(const char* latin1Key, const base::JsonValue& value) {
        key(latin1Key);
        this->value(value);
    }

    // 64 lower-case hex digits of everything written; the writer is then spent.
    QString finishHex();

private:
    static constexpr qsizetype kFlushThreshold = 1 << 16;

    void beforeValue();
    void append(QByteArrayView bytes);
    void flush();

    base::Sha256 sha_;
    QByteArray buffer_;
    // One entry per open object or array: whether a member was written yet.
    std::vector<bool> hasMembers_;
    bool afterKey_ = false;
    std::function<void(QByteArrayView)> tap_;
};

}  // namespace corvel::engine
