/*
 * Checks the text made for byte counts and for plain counts.
 */
#include "platform/Units.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Units, ByteCountsAreDecimalWithOneSpelling) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // Units step by 1000, with one decimal above plain bytes. The unit is chosen after rounding:
  // 999,949 is 999.949 kB and prints 999.9, while 999,950 would round to 1000.0. The product comes
  // to 273,100,800 bytes, hence 273.1 MB.
  const Case cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 kB"},
      {2048, "2.0 kB"},
      {12421, "12.4 kB"},
      {999'949, "999.9 kB"},
      {999'950, "1.0 MB"},  // would print as 1000.0 kB: moves up a unit
      {279'700'000, "279.7 MB"},
      {266'700'000ull * 1024 / 1000, "273.1 MB"},
      {5'000'000'000ull, "5.0 GB"},
      {UINT64_MAX, "18.4 EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::formattedByteCount(c.bytes), c.text) << c.bytes;
}

TEST(Units, CountsAreGroupedByThousands) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {25035, "25,035"}, {100000, "100,000"}, {1234567, "1,234,567"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::formattedCount(c.n), c.text) << c.n;
}

}  // namespace
