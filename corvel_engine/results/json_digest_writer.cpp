#include "corvel_engine/results/json_digest_writer.h"

namespace corvel::engine {

void JsonDigestWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        if (hasMembers_.back()) {
            buffer_.append(',');
        }
        hasMembers_.back() = true;
    }
}

void JsonDigestWriter::flush() {
    if (tap_) {
        tap_(buffer_);
    }
    sha_.update(buffer_);
    buffer_.resize(0);
}

void JsonDigestWriter::append(QByteArrayView bytes) {
    // A long piece (a whole list written before) goes to the digest as it is.
    if (bytes.size() >= kFlushThreshold) {
        flush();
        if (tap_) {
            tap_(bytes);
        }
        sha_.update(bytes);
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushThreshold) {
        flush();
    }
}

void JsonDigestWriter::beginObject() {
    beforeValue();
    buffer_.append('{');
    hasMembers_.push_back(false);
}

void JsonDigestWriter::endObject() {
    hasMembers_.pop_back();
    buffer_.append('}');
}

void JsonDigestWriter::beginArray() {
    beforeValue();
    buffer_.append('[');
    hasMembers_.push_back(false);
}

void JsonDigestWriter::endArray() {
    hasMembers_.pop_back();
    buffer_.append(']');
}

void JsonDigestWriter::key(const char* latin1Key) {
    beforeValue();
    buffer_.append('"');
    buffer_.append(latin1Key);
    buffer_.append("\":");
    afterKey_ = true;
}

void JsonDigestWriter::value(const base::JsonValue& value) {
    beforeValue();
    append(base::writeCompactJson(value));
}

void JsonDigestWriter::compactValue(QByteArrayView compactJson) {
    beforeValue();
    append(compactJson);
}

QString JsonDigestWriter::finishHex() {
    flush();
    return base::toLowerHex(sha_.finish());
}

}  // namespace corvel::engine
