#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvel::base {
namespace {

// splitmix64: the same sequence on every platform, so the document and its digests are fixed.
class LargeDocumentRandom {
public:
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_ = 20240601;
};

// Text that exercises every path of the escaper and the UTF-8 conversion: plain runs, each
// escape, two-, three- and four-byte characters and the boundaries between them.
QString largeDocumentText(LargeDocumentRandom& random, int maxPieces) {
    static const char16_t* const kPieces[] = {
        u"Chalet du Lac",
        u"bk-",
        u"2024-06-01",
        u" ",
        u"a",
        u"\"",
        u"\\",
        u"/",
        u"\b",
        u"\t",
        u"\n",
        u"\f",
        u"\r",
        u"\u0001",
        u"\u001f",
        u"\u007f",
        u"\u0080",
        u"é",
        u"Müller",
        u"\u07ff",
        u"\u0800",
        u"李雷",
        u"\ud7ff",
        u"\ue000",
        u"\uffff",
        u"\U0001F3E1",
        u"\U00010000",
        u"\U0010FFFF",
    };
    constexpr int kPieceCount = sizeof kPieces / sizeof kPieces[0];
    QString text;
    const int pieces = random.below(maxPieces + 1);
    for (int i = 0; i < pieces; ++i) {
        if (random.below(4) == 0) {
            text += QString(random.below(80), QChar(u'a' + random.below(26)));
        } else {
            text += QString::fromUtf16(kPieces[random.below(kPieceCount)]);
        }
    }
    return text;
}

JsonValue largeDocumentScalar(LargeDocumentRandom& random) {
    switch (random.below(9)) {
        case 0:
            return JsonValue();
        case 1:
            return JsonValue(random.below(2) == 0);
        case 2:
            return JsonValue(static_cast<std::int64_t>(random.next()));
        case 3:
            return JsonValue(std::int64_t{random.below(2'000'000) - 1'000'000});
        case 4: {
            const double bits = std::bit_cast<double>(random.next());
            return std::isfinite(bits) ? JsonValue(bits) : JsonValue(-0.0);
        }
        case 5:
            return JsonValue(random.below(1'000'000) / 100.0);
        case 6: {
            QByteArray digits = random.below(2) == 0 ? "-" : "";
            digits += QByteArray::number(1 + random.below(9));
            for (int i = random.below(30); i < 40; ++i) {
                digits += char('0' + random.below(10));
            }
            return JsonValue(JsonBigInteger{digits});
        }
        default:
            return JsonValue(largeDocumentText(random, 6));
    }
}

JsonValue largeDocumentValue(LargeDocumentRandom& random, int depth) {
    const int kind = depth >= 6 ? 9 : random.below(12);
    if (kind == 10) {
        JsonArray array;
        for (int i = random.below(8); i > 0; --i) {
            array.append(largeDocumentValue(random, depth + 1));
        }
        return array;
    }
    if (kind == 11) {
        // Some objects pass the size where the reader changes how it finds duplicates.
        JsonObject object;
        const int size = random.below(5) == 0 ? 17 + random.below(20) : random.below(8);
        while (object.size() < size) {
            object.insert(largeDocumentText(random, 2) + QString::number(random.below(50)),
                          largeDocumentValue(random, depth + 1));
        }
        return object;
    }
    return largeDocumentScalar(random);
}

TEST(JsonLargeDocumentTest, WritesFixedBytesAndReadsBackToThem) {
    LargeDocumentRandom random;
    JsonArray records;
    for (int i = 0; i < 24'000; ++i) {
        records.append(largeDocumentValue(random, 0));
    }
    const JsonValue document(std::move(records));

    const QByteArray compact = writeCompactJson(document);
    const QByteArray sorted = writeSortedJson(document);
    EXPECT_EQ(compact.size(), 4282935);
    EXPECT_EQ(sorted.size(), compact.size());
    EXPECT_EQ(Sha256::hexDigest(compact).toStdString(),
              "db0319d8b13225632827fadabca968e3747ef3ac5c8de65ee0cd29b80631f3bb");
    EXPECT_EQ(Sha256::hexDigest(sorted).toStdString(),
              "f6bdf5a21977464abd6d5c674506f4f3954b9fe751346f8730e5636df603b036");

    JsonReadOptions options;
    options.bigIntegers = JsonBigIntegerPolicy::KeepAsText;
    const auto fromCompact = readJson(compact, options);
    ASSERT_TRUE(fromCompact.has_value()) << fromCompact.error().message.toStdString();
    EXPECT_EQ(*fromCompact, document);
    EXPECT_EQ(writeCompactJson(*fromCompact), compact);
    EXPECT_EQ(writeSortedJson(*fromCompact), sorted);

    // The reader keeps the order it is given, so the sorted text is its own compact form.
    const auto fromSorted = readJson(sorted, options);
    ASSERT_TRUE(fromSorted.has_value()) << fromSorted.error().message.toStdString();
    EXPECT_EQ(writeCompactJson(*fromSorted), sorted);
}

}  // namespace
}  // namespace corvel::base
