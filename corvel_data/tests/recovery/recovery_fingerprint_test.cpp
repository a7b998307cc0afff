#include "corvel_data/recovery/recovery_fingerprint.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/tests/recovery/recovery_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::execSql;
using testing::readBytes;
using testing::recoveryCode;
using testing::recoveryValue;
using testing::writeBytes;

// The logical hash written independently with Python's sqlite3 and json modules.
constexpr char kLogicalHashOracle[] = R"PY(
import base64, hashlib, json, sqlite3, sys
con = sqlite3.connect(sys.argv[1])
digest = hashlib.sha256()
def line(value):
    digest.update(json.dumps(value, separators=(',', ':'), ensure_ascii=False).encode('utf-8') + b'\n')
def rows(sql):
    cursor = con.execute(sql)
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, row)) for row in cursor.fetchall()]
def q(name):
    return '"' + name.replace('"', '""') + '"'
def value(v):
    return {'sqlite_blob': base64.b64encode(v).decode('ascii')} if isinstance(v, bytes) else v
line(rows('PRAGMA user_version'))
schema = rows("SELECT type,name,tbl_name,sql FROM sqlite_master "
              "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type,name")
line(schema)
for entry in schema:
    if entry['type'] != 'table':
        continue
    columns = [c['name'] for c in rows('PRAGMA table_info(' + q(entry['name']) + ')')]
    line(entry['name'])
    for row in rows('SELECT * FROM ' + q(entry['name']) + ' ORDER BY ' + ','.join(map(q, columns))):
        line([value(row[c]) for c in columns])
print(digest.hexdigest())
)PY";

class RecoveryFingerprintTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const {
        return dir_.path() + QLatin1Char('/') + relative;
    }

    static QString logicalHash(const QString& file) {
        sqlite::OpenOptions options;
        options.mode = sqlite::OpenMode::ReadOnly;
        auto connection = sqlite::Connection::open(file, options);
        if (!connection) {
            throw std::runtime_error(connection.error().toString().toStdString());
        }
        return recoveryValue(recoveryLogicalHash(*connection));
    }

    QString oracleHash(const QString& file) const {
        writeBytes(path("oracle.py"), kLogicalHashOracle);
        QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
        if (python.isEmpty()) {
            python = QStringLiteral("python3");
        }
        QProcess process;
        process.start(python, {path("oracle.py"), file});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            throw std::runtime_error("python3 oracle failed: " +
                                     process.readAllStandardError().toStdString());
        }
        return QString::fromLatin1(process.readAllStandardOutput().trimmed());
    }

    QTemporaryDir dir_;
};

// Values of every storage class and the awkward ones of each: escapes, non-ASCII text, reals
// in both notations, the empty and odd-length blobs, names that need quoting.
constexpr char kVariedContent[] = R"SQL(
PRAGMA user_version = 61;
CREATE TABLE "we""ird table" ("col ""q""" TEXT, n);
CREATE TABLE sqlite1 (x);
CREATE TABLE bw_sync_operations (id TEXT PRIMARY KEY, seq INTEGER NOT NULL, payload BLOB)
  WITHOUT ROWID;
CREATE TABLE mixed (a, b REAL, c TEXT);
CREATE INDEX mixed_c ON mixed (c);
CREATE VIEW mixed_view AS SELECT a FROM mixed;
CREATE TRIGGER mixed_guard BEFORE DELETE ON mixed BEGIN SELECT 1; END;
INSERT INTO "we""ird table" VALUES ('quote " backslash \ tab 	 nl
 bell ' || char(7) || char(31) || ' del ' || char(127), 1);
INSERT INTO "we""ird table" VALUES ('Grüße, 東京, 🏠, ' || char(8232), -9223372036854775808);
INSERT INTO "we""ird table" VALUES ('0123456"89abcdef\1234567' || char(9) || 'abcdefgh' ||
  char(1) || '0123456789abcdef"' || '01234567012345670123456701234567', 2);
INSERT INTO sqlite1 VALUES ('kept');
INSERT INTO bw_sync_operations VALUES ('op1', 9223372036854775807, x''), ('op2', 2, x'ff'),
  ('op3', 3, x'fffe'), ('op4', 4, x'00010203');
INSERT INTO mixed VALUES (1, 100.0, 'a'), (1.5, 1e16, 'b'), (NULL, 1.5e-7, NULL),
  (0.1, 1e21, 'c'), (x'41', 123456789.125, ''), ('text', -0.0, 'd'), (7, 1e999, 'e'),
  (8, -1e999, 'f'), (9, 0.0001, 'g'), (10, 12345678901234567.0, 'h');
)SQL";

TEST_F(RecoveryFingerprintTest, LogicalHashEqualsTheOracleAndSurvivesVacuum) {
    const QString file = path("varied.sqlite3");
    execSql(file, kVariedContent);
    execSql(file, "DELETE FROM mixed WHERE a = 9; INSERT INTO mixed VALUES (9, 0.0001, 'g');");
    const QString hash = logicalHash(file);
    EXPECT_EQ(hash, oracleHash(file));

    const QByteArray pages = readBytes(file);
    execSql(file, "VACUUM");
    ASSERT_NE(readBytes(file), pages);  // the layout did change
    EXPECT_EQ(logicalHash(file), hash);

    // A freshly built file with the same rows inserted in another order hashes the same.
    const QString reordered = path("reordered.sqlite3");
    execSql(reordered, "PRAGMA page_size = 1024;");
    execSql(reordered, kVariedContent);
    execSql(reordered, "DELETE FROM mixed; DELETE FROM bw_sync_operations;");
    execSql(reordered, "ATTACH '" + file.toUtf8() +
                           "' AS src;"
                           "INSERT INTO mixed SELECT * FROM src.mixed ORDER BY rowid DESC;"
                           "INSERT INTO bw_sync_operations SELECT * FROM src.bw_sync_operations "
                           "ORDER BY id DESC;");
    EXPECT_EQ(logicalHash(reordered), hash);
}

TEST_F(RecoveryFingerprintTest, EveryValueUserVersionAndSchemaTextEntersTheHash) {
    const QString base = path("base.sqlite3");
    execSql(base, kVariedContent);
    const QString baseHash = logicalHash(base);
    const char* const changes[] = {
        "UPDATE mixed SET c = 'B' WHERE c = 'b'",
        "UPDATE mixed SET a = 1.0 WHERE c = 'a'",  // a real against the integer of its value
        "UPDATE bw_sync_operations SET payload = x'00' WHERE id = 'op1'",
        "UPDATE \"we\"\"ird table\" SET n = 2 WHERE n = 1",
        "UPDATE sqlite1 SET x = 'changed'",
        "PRAGMA user_version = 62",
        "DROP INDEX mixed_c; CREATE INDEX mixed_c ON mixed (c, a)",
        "DROP TRIGGER mixed_guard; CREATE TRIGGER mixed_guard BEFORE DELETE ON mixed BEGIN SELECT "
        "2; END",
        "INSERT INTO mixed VALUES (1, 100.0, 'a')",  // a duplicate row
    };
    QStringList hashes{baseHash};
    for (const char* change : changes) {
        const QString file = path(QStringLiteral("changed-%1.sqlite3").arg(hashes.size()));
        QFile::copy(base, file);
        execSql(file, change);
        const QString changed = logicalHash(file);
        EXPECT_FALSE(hashes.contains(changed)) << change;
        hashes.append(changed);
    }
    execSql(path("empty-table.sqlite3"), "CREATE TABLE t (x)");
    EXPECT_NE(logicalHash(path("empty-table.sqlite3")), QString());
}

TEST_F(RecoveryFingerprintTest, DocumentHashesFollowPathsLengthsContentAndLayoutVersion) {
    const RecoveryFiles files(dir_.path());
    const QString empty = base::Sha256::hexDigest("[]");
    EXPECT_EQ(recoveryValue(recoveryDocumentHash(path("missing"))),
              (RecoveryDocumentHash{0, empty}));
    QDir().mkpath(path("empty"));
    EXPECT_EQ(recoveryValue(recoveryDocumentHash(path("empty"))), (RecoveryDocumentHash{0, empty}));

    writeBytes(path("one/a.txt"), "abc");
    writeBytes(path("one/sub/b\\c"), "");
    const QString listing = QStringLiteral(R"([["a.txt",3,"%1"],["sub/b\\c",0,"%2"]])")
                                .arg(base::Sha256::hexDigest("abc"), base::Sha256::hexDigest(""));
    EXPECT_EQ(recoveryValue(recoveryDocumentHash(path("one"))),
              (RecoveryDocumentHash{3, base::Sha256::hexDigest(listing.toUtf8())}));

    writeBytes(path("ws/documents/attachments/r.pdf"), "receipt");
    const auto version2 = recoveryValue(files.documentFingerprint(path("ws")));
    const auto version1 = recoveryValue(files.documentFingerprint(path("ws"), 1));
    EXPECT_EQ(version1, recoveryValue(recoveryDocumentHash(path("ws/documents/attachments"))));
    EXPECT_NE(version1.hash, version2.hash);
    EXPECT_EQ(recoveryValue(files.documentFingerprint(path("ws"), 3)), version2);
    EXPECT_EQ(recoveryCode(files.documentFingerprint(path("ws"), 4)), "recovery_journal");
    EXPECT_EQ(recoveryCode(files.documentFingerprint(path("ws"), 0)), "recovery_journal");
    QDir().mkpath(path("ws/attachments"));  // an empty area hashes as a missing one
    EXPECT_EQ(recoveryValue(files.documentFingerprint(path("ws"))), version2);

    QDir().rename(path("ws/documents/attachments/r.pdf"), path("ws/attachments/r.pdf"));
    const auto moved = recoveryValue(files.documentFingerprint(path("ws")));
    EXPECT_EQ(moved.bytes, version2.bytes);
    EXPECT_NE(moved.hash, version2.hash);
}

TEST_F(RecoveryFingerprintTest, FingerprintsDatabasesUpToTheCapacityAndNoFurther) {
    const RecoveryFiles files(dir_.path());
    testing::makeRecoveryWorkspace(path("ws"));
    const QString file = RecoveryFiles::database(path("ws"));
    const auto small = recoveryValue(files.fingerprint(path("ws")));
    EXPECT_EQ(small.databaseBytes, QFileInfo(file).size());
    EXPECT_EQ(small.databaseHash, logicalHash(file));
    EXPECT_EQ(small.documentsHash, recoveryValue(files.documentFingerprint(path("ws"))).hash);
    EXPECT_EQ(small.digest(),
              base::Sha256::hexDigest((small.databaseHash + ":" + small.documentsHash).toUtf8()));

    // Zeros past the pages that the header counts are not read: the size alone decides.
    ASSERT_TRUE(QFile::resize(file, RecoveryFiles::kMaxDatabaseBytes));
    const auto largest = recoveryValue(files.fingerprint(path("ws")));
    EXPECT_EQ(largest.databaseHash, small.databaseHash);
    EXPECT_EQ(largest.databaseBytes, RecoveryFiles::kMaxDatabaseBytes);
    ASSERT_TRUE(QFile::resize(file, RecoveryFiles::kMaxDatabaseBytes + 1));
    EXPECT_EQ(recoveryCode(files.fingerprint(path("ws"))), "recovery_database_capacity");

    writeBytes(file, "not a database at all, just text");
    const auto broken = files.fingerprint(path("ws"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, RecoveryFailureKind::database);
    EXPECT_EQ(recoveryCode(files.fingerprint(path("nowhere"))), "recovery_path");
}

}  // namespace
}  // namespace corvel::data
