#include "host/desktop_record_window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brimwell::host {

void PrintTo(const FrameRect& r, std::ostream* out) {
    *out << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}

namespace {

using Geometry = DesktopRecordWindowGeometry;

const FrameRect laptop{0, 0, 1440, 875};
const FrameRect external{1440, 0, 1920, 1055};

TEST(RecordWindowGeometry, RecoverMovesAndShrinksIntoTheNearestArea) {
    const struct {
        const char* name;
        FrameRect frame;
        QList<FrameRect> areas;
        FrameRect expected;
    } cases[] = {
        {"no areas", {5000, 5000, 10, 10}, {}, {5000, 5000, 10, 10}},
        {"fits already", {100, 50, 900, 740}, {laptop}, {100, 50, 900, 740}},
        {"grown to the smallest size in place",
         {100, 100, 200, 100},
         {laptop},
         {100, 100, 480, 360}},
        {"grown and pushed left and down", {1300, 800, 200, 100}, {laptop}, {960, 515, 480, 360}},
        {"area smaller than the smallest size",
         {0, 0, 900, 740},
         {{10, 20, 400, 300}},
         {10, 20, 400, 300}},
        {"centre in no area: the nearest",
         {3500, 200, 900, 740},
         {laptop, external},
         {2460, 200, 900, 740}},
        {"equal distance: the earlier area",
         {1000, 1400, 900, 740},
         {{0, 0, 1400, 900}, {1500, 0, 1400, 900}},
         {500, 160, 900, 740}},
        {"below the screens", {200, -2000, 900, 740}, {laptop, external}, {200, 0, 900, 740}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Geometry::recover(c.frame, c.areas), c.expected) << c.name;
    }
    // Of two areas at equal distance, a later one never wins.
    const FrameRect between{1440 - 450, 900, 900, 100};
    EXPECT_EQ(Geometry::recover(between, {{0, 0, 1440, 875}, {1440, 0, 1440, 875}}).x, 540);
}

TEST(RecordWindowGeometry, ArrangeFillsAreasAsGridsInListOrder) {
    EXPECT_EQ(Geometry::arrange(2, {laptop}),
              (QList<FrameRect>{{0, 0, 720, 875}, {720, 0, 720, 875}}));
    EXPECT_EQ(Geometry::arrange(5, {laptop}), (QList<FrameRect>{{0, 438, 480, 437},
                                                                {480, 438, 480, 437},
                                                                {960, 438, 480, 437},
                                                                {0, 1, 480, 437},
                                                                {480, 1, 480, 437}}));
    EXPECT_EQ(Geometry::arrange(7, {laptop}), std::nullopt);
    const auto eight = Geometry::arrange(8, {laptop, external});
    ASSERT_TRUE(eight);
    ASSERT_EQ(eight->size(), 8);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ((*eight)[i].width, 480);
        EXPECT_EQ((*eight)[i].height, 437);
    }
    EXPECT_EQ((*eight)[6], (FrameRect{1440, 0, 960, 1055}));
    EXPECT_EQ((*eight)[7], (FrameRect{2400, 0, 960, 1055}));

    // Narrow or low areas hold nothing and are skipped.
    const QList<FrameRect> small{{0, 0, 479, 2000}, {0, 0, 2000, 359}};
    EXPECT_EQ(Geometry::arrange(1, small), std::nullopt);
    // One window still takes one cell of the grid its area would draw.
    EXPECT_EQ(Geometry::arrange(1, small + QList<FrameRect>{laptop}),
              (QList<FrameRect>{{0, 0, 720, 875}}));
    EXPECT_EQ(Geometry::arrange(0, {}), QList<FrameRect>());
    EXPECT_EQ(Geometry::arrange(1, {}), std::nullopt);
}

}  // namespace
}  // namespace brimwell::host
