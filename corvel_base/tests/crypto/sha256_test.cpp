#include "corvel_base/crypto/sha256.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace corvel::base {
namespace {

struct DigestCase {
    const char* name;
    QByteArray message;
    const char* hex;
};

// FIPS 180-4 examples plus the empty message.
const std::vector<DigestCase>& digestCases() {
    static const std::vector<DigestCase> cases = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    return cases;
}

TEST(Sha256, KnownAnswersOneShotAndStreaming) {
    for (const auto& c : digestCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sha256::hexDigest(c.message), QLatin1String(c.hex));
        EXPECT_EQ(Sha256::digestBytes(c.message), QByteArray::fromHex(c.hex));

        // Byte by byte: every block boundary is crossed mid-update.
        Sha256 streaming;
        for (const char byte : c.message) {
            streaming.update(QByteArrayView(&byte, 1));
        }
        EXPECT_EQ(toLowerHex(streaming.finish()), QLatin1String(c.hex));
    }
}

TEST(Sha256, OneMillionAInOddChunksAndObjectIsReusable) {
    const char* const millionA = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    const QByteArray a(1'000'000, 'a');
    Sha256 hasher;
    const qsizetype chunks[] = {1, 63, 64, 65, 127, 4093, 10007};
    qsizetype offset = 0;
    for (int i = 0; offset < a.size(); ++i) {
        const qsizetype n = std::min(chunks[i % std::size(chunks)], a.size() - offset);
        hasher.update(QByteArrayView(a).sliced(offset, n));
        offset += n;
    }
    EXPECT_EQ(toLowerHex(hasher.finish()), QLatin1String(millionA));

    // finish() resets: the same object hashes a fresh message.
    hasher.update("abc");
    EXPECT_EQ(toLowerHex(hasher.finish()),
              QLatin1String("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Sha256::hexDigest(a), QLatin1String(millionA));
}

TEST(Sha256, MovedFromObjectStartsAFreshMessage) {
    Sha256 first;
    first.update("ab");
    Sha256 second(std::move(first));
    second.update("c");
    first.update("abc");  // NOLINT(bugprone-use-after-move): documented to work
    const QString abc = Sha256::hexDigest("abc");
    EXPECT_EQ(toLowerHex(second.finish()), abc);
    EXPECT_EQ(toLowerHex(first.finish()), abc);
}

TEST(Sha256, CopyContinuesTheSameMessageIndependently) {
    // Prefix lengths either side of the 64-byte block boundary, so that the
    // copy must carry both the chained state and the buffered partial block.
    const QByteArray message = QByteArray(200, 'x') + "tail";
    for (const qsizetype prefixLength : {qsizetype{0}, qsizetype{5}, qsizetype{63}, qsizetype{64},
                                         qsizetype{65}, qsizetype{200}}) {
        SCOPED_TRACE(prefixLength);
        Sha256 prefix;
        prefix.update(QByteArrayView(message).first(prefixLength));
        const QByteArrayView rest = QByteArrayView(message).sliced(prefixLength);

        Sha256 copied(prefix);
        Sha256 assigned;
        assigned.update("something to be replaced");
        assigned = prefix;
        copied.update(rest);
        assigned.update(rest);
        EXPECT_EQ(copied.finish(), Sha256::digest(message));
        EXPECT_EQ(assigned.finish(), Sha256::digest(message));

        // Neither copy touched the original, which continues on its own.
        prefix.update("abc");
        EXPECT_EQ(
            prefix.finish(),
            Sha256::digest(QByteArrayView(message).first(prefixLength).toByteArray() + "abc"));
    }

    // A moved-from source copies as a fresh message.
    Sha256 source;
    source.update("ab");
    Sha256 taken(std::move(source));
    Sha256 fromMoved(source);  // NOLINT(bugprone-use-after-move): documented to work
    Sha256 assignedFromMoved;
    assignedFromMoved.update("zz");
    assignedFromMoved = source;  // NOLINT(bugprone-use-after-move)
    fromMoved.update("abc");
    assignedFromMoved.update("abc");
    EXPECT_EQ(fromMoved.finish(), Sha256::digest("abc"));
    EXPECT_EQ(assignedFromMoved.finish(), Sha256::digest("abc"));
}

TEST(Sha256, OneShotIsCorrectOnManyThreadsAtOnce) {
    // The one-shot path reuses a per-thread context; a shared one would mix messages.
    constexpr int kThreads = 4;
    std::vector<QByteArray> messages;
    std::vector<Sha256Digest> expected;
    for (int t = 0; t < kThreads; ++t) {
        messages.emplace_back(20'000 + t * 777, static_cast<char>('a' + t));
        expected.push_back(Sha256::digest(messages.back()));
    }
    std::atomic<int> mismatches = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (Sha256::digest(messages[t]) != expected[t]) {
                    ++mismatches;
                }
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads) {
        thread->wait();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

struct HmacCase {
    const char* name;
    QByteArray key;
    QByteArray data;
    const char* hex;  // a prefix of the MAC for the truncated case
};

// RFC 4231 test cases 1-7.
TEST(HmacSha256, Rfc4231) {
    const QByteArray longKey(131, '\xaa');
    const std::vector<HmacCase> cases = {
        {"1", QByteArray(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", QByteArray(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"6", longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mac = toLowerHex(hmacSha256(c.key, c.data));
        EXPECT_TRUE(mac.startsWith(QLatin1String(c.hex))) << mac.toStdString();
    }
}

TEST(HmacSha256, EmptyKeyIsNotTheKeyOfThePreviousCall) {
    // HMAC-SHA256 with empty key and empty message.
    const char* const emptyEmpty =
        "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad";
    EXPECT_EQ(toLowerHex(hmacSha256(QByteArray(), QByteArray())), QLatin1String(emptyEmpty));
    (void)hmacSha256("some other key", "x");
    EXPECT_EQ(toLowerHex(hmacSha256(QByteArray(), QByteArray())), QLatin1String(emptyEmpty));
    EXPECT_EQ(toLowerHex(hmacSha256(QByteArrayView(""), QByteArrayView(""))),
              QLatin1String(emptyEmpty));
}

}  // namespace
}  // namespace corvel::base
