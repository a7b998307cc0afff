#include "corvel_workflows/imports/csv/import_normalized_row.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::workflows {
namespace {

std::optional<engine::LocalDate> rowTestDate(int year, int month, int day) {
    return *engine::LocalDate::create(year, month, day);
}

// Each of a row's dates keeps exactly the date set, the calendar's ends included, apart from the
// others, and none stays none.
TEST(ImportNormalizedRowTest, KeepsEachDateApartFromTheOthers) {
    const std::optional<engine::LocalDate> dates[] = {
        rowTestDate(1, 1, 1),
        rowTestDate(9999, 12, 31),
        rowTestDate(2024, 2, 29),
        rowTestDate(2023, 12, 1),
        std::nullopt,
    };
    for (const auto& transaction : dates) {
        for (const auto& start : dates) {
            ImportNormalizedRow row;
            row.setTransactionDate(transaction);
            row.setBookingDate(dates[2]);
            row.setStartDate(start);
            row.setEndDate(std::nullopt);
            EXPECT_EQ(row.transactionDate(), transaction);
            EXPECT_EQ(row.bookingDate(), dates[2]);
            EXPECT_EQ(row.startDate(), start);
            EXPECT_EQ(row.endDate(), std::nullopt);

            ImportNormalizedRow other = row;
            EXPECT_EQ(other, row);
            other.setEndDate(dates[0]);
            EXPECT_NE(other, row);
        }
    }
    ImportNormalizedRow empty;
    EXPECT_EQ(empty.transactionDate(), std::nullopt);
    EXPECT_EQ(empty.bookingDate(), std::nullopt);
    EXPECT_EQ(empty.startDate(), std::nullopt);
    EXPECT_EQ(empty.endDate(), std::nullopt);
}

}  // namespace
}  // namespace corvel::workflows
