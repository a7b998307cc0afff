#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvel::domain {

// The facts of one audit event: a small string map that passed a fixed policy (allow-listed
// keys, short values, no path separators, line breaks, secrets, tokens or query text). The
// only way to build the metadata of an audit event.
class SafeAuditMetadata {
public:
    using Entry = std::pair<QString, QString>;

    // The metadata holding the entries in their given order, or nullopt when any entry breaks
    // the policy; nothing partial is ever returned. A key given twice is refused, since the
    // entries stand for a map.
    static std::optional<SafeAuditMetadata> tryCreate(const QList<Entry>& entries);

    const QList<Entry>& entries() const { return entries_; }
    // The value of a key, or nullopt when absent.
    std::optional<QString> value(const QString& key) const;

    friend bool operator==(const SafeAuditMetadata&, const SafeAuditMetadata&) = default;

private:
    explicit SafeAuditMetadata(QList<Entry> entries) : entries_(std::move(entries)) {}

    QList<Entry> entries_;
};

}  // namespace corvel::domain
