// Pattern rows keep their cells in the row up to 64 and in a heap block beyond: both read, compare and
// write back alike.
#include "masterdata/BattleRecords.h"
#include "masterdata/MasterReader.h"

#include <gtest/gtest.h>

using namespace Tallowmere;

namespace {
// Cells 0, 3, 6 and so on are true, and so is the last one: six cells read true, false, false,
// true, false, true. At 65 cells the true last cell, index 64, is the one just past the 64 kept in
// the row.
std::vector<bool> Cells(size_t n) {
    std::vector<bool> cells;
    for (size_t i = 0; i < n; ++i)
        cells.push_back(i % 3 == 0 || i == n - 1);
    return cells;
}
} // namespace

TEST(FlagRow, RowsOfAnyLengthReadCompareAndWriteAlike) {
    // 64 is the last length kept in the row and 65 the first in a heap block; 0 covers the empty
    // row.
    for (size_t n : {0u, 1u, 6u, 63u, 64u, 65u, 130u}) {
        std::vector<bool> cells = Cells(n);
        std::string list = "[";
        for (size_t i = 0; i < n; ++i)
            list += std::string(i ? "," : "") + (cells[i] ? "true" : "false");
        list += "]";
        auto read = MasterReader::ReadObject<WrapperTimelines>(
            R"({"Timelines": [{"Name": "t", "Frames": [{"PositionsJson": [{"x": )" + list + "}]}]}]}");
        ASSERT_TRUE(read) << n << ": " << read.Error();
        const FlagRow& row = read->Timelines.at(0).Frames.at(0).PositionsJson.at(0).x;
        ASSERT_EQ(row.size(), n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(row[i], cells[i]) << n << " cells, cell " << i;

        FlagRow built;
        for (bool c : cells)
            built.push_back(c);
        EXPECT_EQ(built, row) << n;
        FlagRow other = built;
        if (n > 0) {
            other.clear();
            // Only cell 0 is flipped, so the lengths agree and the rows can differ by nothing but
            // that cell's value.
            for (size_t i = 0; i < n; ++i)
                other.push_back(i == 0 ? !cells[0] : bool(cells[i]));
            EXPECT_FALSE(other == row) << n << ": the first cell differs";
        }
        EXPECT_EQ(Platform::Json::ToJson(row).dump(), list) << n;
    }
}
