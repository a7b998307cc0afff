#include "corvel_data/documents/document_mapping_rows.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"

#include <QLatin1StringView>

namespace corvel::data::document_mapping_rows {

using domain::DomainId;
using domain::Instant;

namespace {

// Typed reads of one result row; every failure names its column.
class MappingRowReader {
public:
    explicit MappingRowReader(const ResultRow& row) : row_(row) {}

    [[noreturn]] static void refuse(const char* column, const QString& why) {
        throw PersistenceException(
            InternalPersistenceError(QString::fromLatin1(column) + QStringLiteral(": ") + why));
    }

    std::optional<QString> optionalText(const char* column) const {
        const SqlValue& value = at(column);
        if (std::holds_alternative<std::nullptr_t>(value)) {
            return std::nullopt;
        }
        if (const auto* text = std::get_if<QString>(&value)) {
            return *text;
        }
        refuse(column, QStringLiteral("not text"));
    }
    QString text(const char* column) const { return required(column, optionalText(column)); }

    std::optional<std::int64_t> optionalInteger(const char* column) const {
        const SqlValue& value = at(column);
        if (std::holds_alternative<std::nullptr_t>(value)) {
            return std::nullopt;
        }
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            return *integer;
        }
        refuse(column, QStringLiteral("not an integer"));
    }
    std::int64_t integer(const char* column) const {
        return required(column, optionalInteger(column));
    }
    std::optional<DomainId> optionalId(const char* column) const {
        const std::optional<QString> value = optionalText(column);
        if (!value) {
            return std::nullopt;
        }
        auto id = DomainId::parse(*value);
        if (!id) {
            refuse(column, id.error().message());
        }
        return *id;
    }
    DomainId id(const char* column) const { return required(column, optionalId(column)); }

    std::optional<Instant> optionalInstant(const char* column) const {
        const std::optional<QString> value = optionalText(column);
        if (!value) {
            return std::nullopt;
        }
        auto instant = readStoredInstant(*value);
        if (!instant) {
            refuse(column, instant.error().message());
        }
        return *instant;
    }
    Instant instant(const char* column) const { return required(column, optionalInstant(column)); }

    template <typename E>
    E named(const char* column, std::optional<E> (*parse)(QStringView)) const {
        const std::optional<E> value = parse(text(column));
        if (!value) {
            refuse(column, QStringLiteral("not a known value"));
        }
        return *value;
    }

private:
    const SqlValue& at(const char* column) const {
        const auto found = row_.constFind(QLatin1StringView(column));
        if (found == row_.cend()) {
            refuse(column, QStringLiteral("the result has no such column"));
        }
        return *found;
    }
    template <typename T>
    static T required(const char* column, std::optional<T> value) {
        if (!value) {
            refuse(column, QStringLiteral("NULL where a value is required"));
        }
        return std::move(*value);
    }

    const ResultRow& row_;
};

template <typename Record>
Record mappingRowChecked(std::expected<Record, domain::DomainError> record) {
    if (!record) {
        throw PersistenceException(InternalPersistenceError(
            record.error().name() + QStringLiteral(": ") + record.error().message()));
    }
    return std::move(*record);
}

}  // namespace

domain::DocumentLocalMappingRecord mappingFromRow(const ResultRow& row) {
    const MappingRowReader read(row);
    return mappingRowChecked(domain::DocumentLocalMappingRecord::create({
        .id = read.id("id"),
        .portfolioId = read.id("portfolio_id"),
        .kind = read.named("kind", &domain::parseDocumentMappingKind),
        .sourceKey = read.text("source_key"),
        .targetRecordId = read.id("target_record_id"),
        .version = read.integer("version"),
        .status = read.named("status", &domain::parseDocumentMappingStatus),
        .sourceProvenance = read.text("source_provenance"),
        .createdAt = read.instant("created_at"),
        .updatedAt = read.instant("updated_at"),
        .archivedAt = read.optionalInstant("archived_at"),
    }));
}

}  // namespace corvel::data::document_mapping_rows
