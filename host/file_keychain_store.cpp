#include "host/file_keychain_store.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/crypto/secure_random.h"
#include "corvel_base/io/atomic_file.h"
#include "corvel_base/json/json.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace brimwell::host {

using corvel::base::JsonObject;
using corvel::base::JsonValue;

namespace {

QString fileKeychainName(const QString& text) {
    return QString::fromLatin1(corvel::base::encodeBase64Url(text.toUtf8()));
}

QByteArray fileKeychainRecord(const KeychainItem& item, QByteArrayView value,
                              const KeychainItemAttributes& attributes) {
    return corvel::base::writeCompactJson(JsonObject{
        {QStringLiteral("service"), item.service},
        {QStringLiteral("account"), attributes.account},
        {QStringLiteral("thisDeviceOnly"), attributes.thisDeviceOnly},
        {QStringLiteral("synchronizable"), attributes.synchronizable},
        {QStringLiteral("value"), QString::fromLatin1(corvel::base::encodeBase64Url(value))},
    });
}

struct FileKeychainRecord {
    QByteArray value;
    KeychainItemAttributes attributes;
};

std::expected<FileKeychainRecord, KeychainStatus> readFileKeychainRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(file.exists() ? KeychainStatus::other : KeychainStatus::notFound);
    }
    const auto parsed = corvel::base::readJson(file.readAll());
    const JsonObject* object = parsed ? parsed->toObject() : nullptr;
    if (object == nullptr) {
        return std::unexpected(KeychainStatus::other);
    }
    // value() hands out copies; keep them alive while pointers into them are read.
    const JsonValue accountValue = object->value(QStringLiteral("account"));
    const JsonValue encodedValue = object->value(QStringLiteral("value"));
    const QString* account = accountValue.toString();
    const auto thisDeviceOnly = object->value(QStringLiteral("thisDeviceOnly")).toBool();
    const auto synchronizable = object->value(QStringLiteral("synchronizable")).toBool();
    const QString* encoded = encodedValue.toString();
    if (account == nullptr || !thisDeviceOnly || !synchronizable || encoded == nullptr) {
        return std::unexpected(KeychainStatus::other);
    }
    auto value = corvel::base::decodeBase64Url(QStringView(*encoded));
    if (!value) {
        return std::unexpected(KeychainStatus::other);
    }
    return FileKeychainRecord{*value, {*thisDeviceOnly, *synchronizable, *account}};
}

}  // namespace

FileKeychainStore::FileKeychainStore(QString directory) : directory_(std::move(directory)) {}

QString FileKeychainStore::serviceDirectory(const KeychainItem& item) const {
    return directory_ + u'/' + fileKeychainName(item.service);
}

QString FileKeychainStore::itemPath(const KeychainItem& item) const {
    return serviceDirectory(item) + u'/' + fileKeychainName(item.account) + QStringLiteral(".item");
}

bool FileKeychainStore::ensureServiceDirectory(const KeychainItem& item) const {
    for (const QString& path : {directory_, serviceDirectory(item)}) {
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

KeychainRead FileKeychainStore::read(const KeychainItem& item) {
    auto record = readFileKeychainRecord(itemPath(item));
    if (!record) {
        return {record.error(), {}};
    }
    return {KeychainStatus::success, record->value};
}

KeychainStatus FileKeychainStore::add(const KeychainItem& item, QByteArrayView value) {
    if (!ensureServiceDirectory(item)) {
        return KeychainStatus::other;
    }
    // Written in full beside the item, then linked to its name: link() never
    // replaces, so of two racing writers exactly one creates the item.
    const QString staging = itemPath(item) + u'.' +
                            QString::fromLatin1(corvel::base::secureRandomBytes(8).toHex()) +
                            QStringLiteral(".new");
    if (!corvel::base::AtomicFile::write(
            staging, fileKeychainRecord(item, value, {true, false, item.account}))) {
        return KeychainStatus::other;
    }
    const int linked = ::link(QFile::encodeName(staging).constData(),
                              QFile::encodeName(itemPath(item)).constData());
    const int linkError = errno;
    ::unlink(QFile::encodeName(staging).constData());
    if (linked == 0) {
        return KeychainStatus::success;
    }
    return linkError == EEXIST ? KeychainStatus::duplicate : KeychainStatus::other;
}

KeychainStatus FileKeychainStore::update(const KeychainItem& item, QByteArrayView value) {
    auto record = readFileKeychainRecord(itemPath(item));
    if (!record) {
        return record.error();
    }
    return corvel::base::AtomicFile::write(itemPath(item),
                                           fileKeychainRecord(item, value, record->attributes))
               ? KeychainStatus::success
               : KeychainStatus::other;
}

KeychainStatus FileKeychainStore::remove(const KeychainItem& item) {
    if (::unlink(QFile::encodeName(itemPath(item)).constData()) == 0) {
        return KeychainStatus::success;
    }
    return errno == ENOENT ? KeychainStatus::notFound : KeychainStatus::other;
}

std::expected<KeychainItemAttributes, KeychainStatus> FileKeychainStore::attributes(
    const KeychainItem& item) {
    auto record = readFileKeychainRecord(itemPath(item));
    if (!record) {
        return std::unexpected(record.error());
    }
    return record->attributes;
}

bool FileKeychainStore::seed(const KeychainItem& item, QByteArrayView value,
                             const KeychainItemAttributes& attributes) {
    return ensureServiceDirectory(item) &&
           corvel::base::AtomicFile::write(itemPath(item),
                                           fileKeychainRecord(item, value, attributes))
               .has_value();
}

}  // namespace brimwell::host
