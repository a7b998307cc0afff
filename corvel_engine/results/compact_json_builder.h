#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/version/calculation_version.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvel::engine {

// Appends compact JSON text piece by piece. Engines write hundreds of thousands
// of traces and decisions per result; building each as a JsonObject first
// costs more than the rest of the calculation. The bytes equal those of
// base::writeCompactJson for the same members in the same order.
class CompactJsonBuilder {
public:
    explicit CompactJsonBuilder(QByteArray& out) : out_(out) {}

    void beginObject();
    // Goes on with an object whose opening brace, and members if `hasMembers`,
    // the caller already wrote into the output.
    void resumeObject(bool hasMembers);
    void endObject();
    void beginArray();
    void endArray();
    // An ASCII key that needs no escaping.
    void key(const char* asciiKey);
    // Members already written as compact text ("a":1,"b":2) into the open object.
    void members(QByteArrayView compactMembers);
    // For members the caller appends itself, at least one, to the array
    // returned, right away: the separator before them is written.
    QByteArray& openMembers();

    void string(const QString& text);
    // Text known to be printable ASCII without quotes or backslashes.
    void asciiString(std::string_view text);
    // An enumeration's wire text.
    template <base::TextEnum E>
    void enumText(E value) {
        asciiString(enumTextOf(enumTextTable(value), static_cast<int>(value)));
    }
    // A whole number as a JSON string: "-12".
    void integerString(std::int64_t value);
    void optionalString(const std::optional<QString>& text);
    // "YYYY-MM-DD"
    void date(const LocalDate& date);
    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void stringList(const QList<QString>& texts);
    // {"minor_units": decimal text, "currency_code"}
    void money(const Money& amount);
    void calculationVersion(const CalculationVersion& version);
    // The compact text of a version; valid until the calling thread asks for
    // another version's.
    static const QByteArray& calculationVersionText(const CalculationVersion& version);
    // An enumeration's wire text as bytes.
    template <base::TextEnum E>
    static std::string_view wireText(E value) {
        return enumTextOf(enumTextTable(value), static_cast<int>(value));
    }
    // Any other value, through the general writer.
    void value(const base::JsonValue& value);

private:
    static std::string_view enumTextOf(const base::EnumTextTable& table, int value);
    void beforeValue();

    QByteArray& out_;
    std::vector<bool> hasMembers_;
    bool afterKey_ = false;
};

}  // namespace corvel::engine
