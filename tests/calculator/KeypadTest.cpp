// The keypad table: one key per command in command order, on its own grid cell.

#include "calculator/Keypad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace orvim;

TEST(Keypad, KeyNIsCommandN) {
  for (std::size_t n = 0; n < kKeypad.size(); ++n) {
    EXPECT_EQ(static_cast<std::size_t>(kKeypad[n].command), n) << kKeypad[n].caption;
    EXPECT_FALSE(kKeypad[n].caption.empty());
  }
}

TEST(Keypad, EveryKeyHasItsOwnCellOfTheGrid) {
  std::set<std::pair<int, int>> cells;
  for (const KeypadKey& key : kKeypad) {
    EXPECT_NE(std::find(kKeypadRows.begin(), kKeypadRows.end(), key.top), kKeypadRows.end());
    EXPECT_NE(std::find(kKeypadColumns.begin(), kKeypadColumns.end(), key.left), kKeypadColumns.end());
    EXPECT_TRUE(cells.insert({key.top, key.left}).second) << key.caption << " shares a cell";
  }
  // 21 keys on a 6 x 4 grid whose first row holds "AC" alone.
  for (int column : {kKeypadColumns[1], kKeypadColumns[2], kKeypadColumns[3]}) {
    EXPECT_EQ(cells.count({kKeypadRows[0], column}), 0u);
  }
}
