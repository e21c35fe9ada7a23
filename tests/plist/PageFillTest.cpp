// Bringing in a mapped block's pages on threads of their own: the owner's writes meanwhile
// survive, the fill keeps to its window, stop gives back what it brought in past the owner,
// and finish brings in every page.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "plist/PlistDocument.h"

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

struct Mapped {
  explicit Mapped(std::size_t bytes) {
    auto [raw, free] = plist::allocateRaw(bytes);
    at = static_cast<char*>(raw);
    size = free.mapped;
    release = free;
  }
  ~Mapped() { release(at); }
  char* at = nullptr;
  std::size_t size = 0;
  plist::BlockFree release;
};

// How many bytes of [p, p + bytes) are resident, by whole pages.
std::size_t residentBytes(const char* p, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (::mincore(const_cast<char*>(p), bytes, in.data()) != 0) return SIZE_MAX;
  std::size_t n = 0;
  for (unsigned char c : in) n += (c & 1) ? page : 0;
  return n;
}

// The resident bytes once the fill has stopped moving, or after two seconds.
std::size_t settledResidentBytes(const char* p, std::size_t bytes) {
  std::size_t last = residentBytes(p, bytes);
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t now = residentBytes(p, bytes);
    if (now == last && i >= 4) return now;
    last = now;
  }
  return last;
}

class PageFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plist::PageFill::available()) GTEST_SKIP() << "the system cannot bring pages in without writing them";
  }
};

TEST_F(PageFillTest, TheOwnersWritesDuringTheFillSurviveAndTheRestReadsZero) {
  Mapped block(48 * kMB);
  {
    plist::PageFill fill(block.at, block.size, 3, 8 * kMB);
    // The owner writes every other page from the front, racing the fill, and says how far.
    for (std::size_t at = 0; at < block.size; at += 8192) {
      std::memset(block.at + at, static_cast<int>(1 + (at / 8192) % 250), 4096);
      fill.reached(at + 4096);
    }
    fill.stop(block.size);
  }
  for (std::size_t at = 0; at < block.size; at += 4096) {
    const char want = (at / 4096) % 2 == 0 ? static_cast<char>(1 + (at / 8192) % 250) : 0;
    ASSERT_EQ(block.at[at], want) << at;
    ASSERT_EQ(block.at[at + 4095], want) << at;
  }
}

TEST_F(PageFillTest, KeepsToItsWindowAndGivesBackWhatLiesPastTheOwner) {
  Mapped block(64 * kMB);
  plist::PageFill fill(block.at, block.size, 2, 8 * kMB);
  // Nothing written yet: the fill goes no further than the window (each chunk it starts lies
  // inside it, so at most one chunk over).
  EXPECT_LE(settledResidentBytes(block.at, block.size), 10 * kMB);
  std::memset(block.at, 7, 3 * kMB);
  fill.reached(3 * kMB);
  EXPECT_GE(settledResidentBytes(block.at, block.size), 8 * kMB);
  EXPECT_LE(residentBytes(block.at, block.size), 12 * kMB);
  // Past the owner's 3 MB, from the next whole 2 MB on, everything goes back.
  fill.stop(3 * kMB);
  EXPECT_EQ(residentBytes(block.at + 4 * kMB, block.size - 4 * kMB), 0u);
  EXPECT_EQ(block.at[3 * kMB - 1], 7);
  EXPECT_EQ(block.at[5 * kMB], 0);
}

TEST_F(PageFillTest, FinishBringsInEveryPage) {
  Mapped block(20 * kMB);
  plist::PageFill fill(block.at, block.size, 4, block.size);
  fill.finish();
  EXPECT_EQ(residentBytes(block.at, block.size), block.size);
}

}  // namespace
