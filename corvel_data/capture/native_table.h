#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace corvel::data {

// SQLite's storage classes, under the names its typeof() returns. Only the names are ever used
// (in SQL typeof checks and in digests), never the order of the values.
enum class NativeStorageV1 { text, integer, real, blob };

// "text", "integer", "real" or "blob".
QString nativeStorageName(NativeStorageV1 storage);
// "NativeStorageV1." followed by the name.
QString toString(NativeStorageV1 storage);

// One column of a captured table: its SQL name, storage class and whether it may hold NULL.
class NativeColumnV1 {
public:
    NativeColumnV1(QString name, NativeStorageV1 storage, bool nullable = false)
        : name_(std::move(name)), storage_(storage), nullable_(nullable) {}

    const QString& name() const { return name_; }
    NativeStorageV1 storage() const { return storage_; }
    bool nullable() const { return nullable_; }

    friend bool operator==(const NativeColumnV1&, const NativeColumnV1&) = default;

private:
    QString name_;
    NativeStorageV1 storage_;
    bool nullable_;
};

// One captured table: its columns in the table's column order and its primary key columns in
// key order. Holds its own copies of both lists; nothing changes them afterwards.
class NativeTableV1 {
public:
    NativeTableV1(QList<NativeColumnV1> columns, QString name, QStringList key)
        : name_(std::move(name)), columns_(std::move(columns)), key_(std::move(key)) {}

    const QString& name() const { return name_; }
    const QList<NativeColumnV1>& columns() const { return columns_; }
    const QStringList& key() const { return key_; }

    friend bool operator==(const NativeTableV1&, const NativeTableV1&) = default;

private:
    QString name_;
    QList<NativeColumnV1> columns_;
    QStringList key_;
};

}  // namespace corvel::data
