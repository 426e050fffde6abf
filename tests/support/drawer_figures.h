#pragma once
// The figures of a cash drawer as the suites expect them, and the check of a drawer record
// against them.

#include <gtest/gtest.h>

#include "Models/drawer_model/drawer_model.h"

namespace till::test {

struct DrawerFigures {
  const char *paid, *change, *total, *expected, *cash, *other, *difference;
};

// The total is both "totalAmount" and "grandTotal".
inline void expectDrawerFigures(const CashDrawerModel& d, const DrawerFigures& f) {
  EXPECT_EQ(d.totalPaidAmount, f.paid);
  EXPECT_EQ(d.totalChanges, f.change);
  EXPECT_EQ(d.totalAmount, f.total);
  EXPECT_EQ(d.grandTotal, f.total);
  EXPECT_EQ(d.expectedAmount, f.expected);
  EXPECT_EQ(d.totalCash, f.cash);
  EXPECT_EQ(d.totalOtherPayment, f.other);
  EXPECT_EQ(d.difference, f.difference);
}

}  // namespace till::test
