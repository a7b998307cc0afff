#include "brimwell_desktop/platform/standard_codec.h"

#include <QStringDecoder>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace brimwell::desktop::platform {

namespace {

enum StandardCodecTag : char {
    codecTagNull = 0,
    codecTagTrue = 1,
    codecTagFalse = 2,
    codecTagInteger = 3,
    codecTagReal = 4,
    codecTagString = 5,
    codecTagBytes = 6,
    codecTagList = 7,
    codecTagMap = 8,
};

constexpr char codecEnvelopeSuccess = 0;
constexpr char codecEnvelopeError = 1;

void appendLittleEndian(QByteArray& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// Sizes below 254 take one byte; larger ones a marker and 2 or 4 bytes.
void appendCodecSize(QByteArray& out, qsizetype size) {
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        appendLittleEndian(out, static_cast<std::uint64_t>(size), 2);
    } else {
        if (static_cast<std::uint64_t>(size) > 0xffffffffu) {
            throw std::length_error("standard codec: value larger than 4 GiB");
        }
        out.append(static_cast<char>(255));
        appendLittleEndian(out, static_cast<std::uint64_t>(size), 4);
    }
}

void appendCodecValue(QByteArray& out, const StandardValue& value) {
    switch (value.type()) {
        case StandardValue::Type::Null:
            out.append(codecTagNull);
            return;
        case StandardValue::Type::Bool:
            out.append(*value.toBool() ? codecTagTrue : codecTagFalse);
            return;
        case StandardValue::Type::Integer:
            out.append(codecTagInteger);
            appendLittleEndian(out, static_cast<std::uint64_t>(*value.toInteger()), 8);
            return;
        case StandardValue::Type::Real:
            out.append(codecTagReal);
            appendLittleEndian(out, std::bit_cast<std::uint64_t>(*value.toReal()), 8);
            return;
        case StandardValue::Type::String: {
            const QByteArray utf8 = value.toString()->toUtf8();
            out.append(codecTagString);
            appendCodecSize(out, utf8.size());
            out.append(utf8);
            return;
        }
        case StandardValue::Type::Bytes: {
            const QByteArray& bytes = *value.toBytes();
            out.append(codecTagBytes);
            appendCodecSize(out, bytes.size());
            out.append(bytes);
            return;
        }
        case StandardValue::Type::List: {
            const StandardList& list = *value.toList();
            out.append(codecTagList);
            appendCodecSize(out, list.size());
            for (const StandardValue& item : list) {
                appendCodecValue(out, item);
            }
            return;
        }
        case StandardValue::Type::Map: {
            const StandardMap& map = *value.toMap();
            out.append(codecTagMap);
            appendCodecSize(out, map.size());
            for (const auto& [key, item] : map.entries()) {
                appendCodecValue(out, key);
                appendCodecValue(out, item);
            }
            return;
        }
    }
}

class StandardCodecReader {
public:
    explicit StandardCodecReader(QByteArrayView bytes) : bytes_(bytes) {}

    qsizetype offset() const { return offset_; }
    bool atEnd() const { return offset_ == bytes_.size(); }

    std::expected<StandardValue, StandardCodecError> readValue(int depth) {
        if (depth > StandardCodec::maxDepth) {
            return fail(StandardCodecError::Code::tooDeep);
        }
        if (atEnd()) {
            return fail(StandardCodecError::Code::truncated);
        }
        const char tag = bytes_[offset_++];
        switch (tag) {
            case codecTagNull:
                return StandardValue();
            case codecTagTrue:
                return StandardValue(true);
            case codecTagFalse:
                return StandardValue(false);
            case codecTagInteger: {
                auto raw = readFixed(8);
                if (!raw) {
                    return std::unexpected(raw.error());
                }
                return StandardValue(static_cast<std::int64_t>(*raw));
            }
            case codecTagReal: {
                auto raw = readFixed(8);
                if (!raw) {
                    return std::unexpected(raw.error());
                }
                return StandardValue(std::bit_cast<double>(*raw));
            }
            case codecTagString: {
                auto raw = readSized();
                if (!raw) {
                    return std::unexpected(raw.error());
                }
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                QString text = decoder.decode(*raw);
                if (decoder.hasError()) {
                    return fail(StandardCodecError::Code::invalidUtf8);
                }
                return StandardValue(text);
            }
            case codecTagBytes: {
                auto raw = readSized();
                if (!raw) {
                    return std::unexpected(raw.error());
                }
                return StandardValue(raw->toByteArray());
            }
            case codecTagList: {
                auto count = readCount();
                if (!count) {
                    return std::unexpected(count.error());
                }
                StandardList list;
                list.reserve(*count);
                for (qsizetype i = 0; i < *count; ++i) {
                    auto item = readValue(depth + 1);
                    if (!item) {
                        return item;
                    }
                    list.append(std::move(*item));
                }
                return StandardValue(std::move(list));
            }
            case codecTagMap: {
                auto count = readCount();
                if (!count) {
                    return std::unexpected(count.error());
                }
                StandardMap map;
                for (qsizetype i = 0; i < *count; ++i) {
                    auto key = readValue(depth + 1);
                    if (!key) {
                        return key;
                    }
                    if (map.findKey(*key) != nullptr) {
                        return fail(StandardCodecError::Code::duplicateKey);
                    }
                    auto item = readValue(depth + 1);
                    if (!item) {
                        return item;
                    }
                    map.insert(*key, std::move(*item));
                }
                return StandardValue(std::move(map));
            }
            default:
                --offset_;
                return fail(StandardCodecError::Code::unknownType);
        }
    }

private:
    std::unexpected<StandardCodecError> fail(StandardCodecError::Code code) const {
        return std::unexpected(StandardCodecError{code, offset_});
    }

    std::expected<std::uint64_t, StandardCodecError> readFixed(int width) {
        if (bytes_.size() - offset_ < width) {
            return fail(StandardCodecError::Code::truncated);
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[offset_ + i]))
                     << (8 * i);
        }
        offset_ += width;
        return value;
    }

    std::expected<qsizetype, StandardCodecError> readSize() {
        if (atEnd()) {
            return fail(StandardCodecError::Code::truncated);
        }
        const auto first = static_cast<unsigned char>(bytes_[offset_++]);
        if (first < 254) {
            return first;
        }
        auto wide = readFixed(first == 254 ? 2 : 4);
        if (!wide) {
            return std::unexpected(wide.error());
        }
        return static_cast<qsizetype>(*wide);
    }

    std::expected<QByteArrayView, StandardCodecError> readSized() {
        auto size = readSize();
        if (!size) {
            return std::unexpected(size.error());
        }
        if (bytes_.size() - offset_ < *size) {
            return fail(StandardCodecError::Code::truncated);
        }
        QByteArrayView view = bytes_.sliced(offset_, *size);
        offset_ += *size;
        return view;
    }

    // Every element takes at least one byte, so a count beyond the remaining
    // bytes is refused before anything is reserved for it.
    std::expected<qsizetype, StandardCodecError> readCount() {
        auto count = readSize();
        if (count && *count > bytes_.size() - offset_) {
            return fail(StandardCodecError::Code::truncated);
        }
        return count;
    }

    QByteArrayView bytes_;
    qsizetype offset_ = 0;
};

}  // namespace

QByteArray StandardCodec::encode(const StandardValue& value) {
    QByteArray out;
    appendCodecValue(out, value);
    return out;
}

std::expected<StandardValue, StandardCodecError> StandardCodec::decode(QByteArrayView bytes) {
    StandardCodecReader reader(bytes);
    auto value = reader.readValue(0);
    if (value && !reader.atEnd()) {
        return std::unexpected(
            StandardCodecError{StandardCodecError::Code::trailingData, reader.offset()});
    }
    return value;
}

QByteArray StandardCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    appendCodecValue(out, call.method);
    appendCodecValue(out, call.arguments);
    return out;
}

std::expected<MethodCall, StandardCodecError> StandardCodec::decodeMethodCall(
    QByteArrayView bytes) {
    StandardCodecReader reader(bytes);
    auto method = reader.readValue(0);
    if (!method) {
        return std::unexpected(method.error());
    }
    if (!method->isString()) {
        return std::unexpected(StandardCodecError{StandardCodecError::Code::notMethodCall, 0});
    }
    auto arguments = reader.readValue(0);
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    if (!reader.atEnd()) {
        return std::unexpected(
            StandardCodecError{StandardCodecError::Code::trailingData, reader.offset()});
    }
    return MethodCall{*method->toString(), std::move(*arguments)};
}

std::optional<QByteArray> StandardCodec::encodeReply(const MethodReply& reply) {
    QByteArray out;
    switch (reply.kind()) {
        case MethodReply::Kind::success:
            out.append(codecEnvelopeSuccess);
            appendCodecValue(out, reply.value());
            return out;
        case MethodReply::Kind::error:
            out.append(codecEnvelopeError);
            appendCodecValue(out, reply.code());
            appendCodecValue(out,
                             reply.message() ? StandardValue(*reply.message()) : StandardValue());
            appendCodecValue(out, reply.details());
            return out;
        case MethodReply::Kind::notImplemented:
            return QByteArray();
        case MethodReply::Kind::missingHandler:
            return std::nullopt;
    }
    return std::nullopt;
}

MethodReply StandardCodec::decodeReply(const std::optional<QByteArray>& bytes) {
    if (!bytes) {
        return MethodReply::missingHandler();
    }
    if (bytes->isEmpty()) {
        return MethodReply::notImplemented();
    }
    const auto invalid = [] {
        return MethodReply::error(QStringLiteral("invalid_reply"),
                                  QStringLiteral("The reply could not be read."));
    };
    StandardCodecReader reader(QByteArrayView(*bytes).sliced(1));
    if (bytes->front() == codecEnvelopeSuccess) {
        auto value = reader.readValue(0);
        if (!value || !reader.atEnd()) {
            return invalid();
        }
        return MethodReply::success(std::move(*value));
    }
    if (bytes->front() == codecEnvelopeError) {
        auto code = reader.readValue(0);
        auto message = code ? reader.readValue(0) : code;
        auto details = message ? reader.readValue(0) : message;
        if (!details || !reader.atEnd() || !code->isString() ||
            !(message->isString() || message->isNull())) {
            return invalid();
        }
        std::optional<QString> text;
        if (message->isString()) {
            text = *message->toString();
        }
        return MethodReply::error(*code->toString(), std::move(text), std::move(*details));
    }
    return invalid();
}

}  // namespace brimwell::desktop::platform
