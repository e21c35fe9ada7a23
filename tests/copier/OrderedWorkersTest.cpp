// The pool behind the copy: how many workers it starts for what was asked, how busy the
// machine is and the process's limits; results taken in list order whatever order the workers
// finish in, a failure of one item reaching the caller at that item, and each task's results
// let go of as soon as they are taken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "copier/OrderedWorkers.h"

namespace {

using copier::PoolFigures;

struct PoolCase {
  std::string name;
  PoolFigures figures;
  unsigned workers;
};

TEST(OrderedWorkersTest, PoolSizeFollowsTheBusyCoresAndTheLimits) {
  constexpr std::size_t MB = std::size_t(1) << 20;
  const std::vector<PoolCase> cases = {
      {"quiet machine: one per core", {0, 15, 0, 0, 0}, 15},
      {"a little load rounds to the nearest core", {0, 15, 0.4, 0, 0}, 15},
      {"half the cores busy: one more for each", {0, 15, 7, 0, 0}, 22},
      {"more load than cores: twice the cores at most", {0, 15, 40, 0, 0}, 30},
      {"a negative figure counts as none", {0, 4, -3, 0, 0}, 4},
      {"one core, busy", {0, 1, 3, 0, 0}, 2},
      {"no core known counts as one", {0, 0, 0, 0, 0}, 1},
      {"an explicit count stays, load or not", {4, 15, 14, 0, 0}, 4},
      {"an explicit count above the cores stays", {64, 15, 0, 0, 0}, 64},
      {"descriptors: 32 kept, 4 a worker", {0, 15, 0, 64, 0}, 8},
      {"descriptors too few for one: one", {0, 15, 0, 20, 0}, 1},
      {"descriptors bound an explicit count", {64, 15, 0, 132, 0}, 25},
      {"address space: half of it at 32 MB a worker", {0, 15, 0, 0, 256 * MB}, 4},
      {"address space too small for one: one", {16, 15, 0, 0, 16 * MB}, 1},
      {"both limits: the lower", {0, 15, 7, 1024, 192 * MB}, 3},
      {"the load's extra workers within the limits", {0, 15, 7, 112, 0}, 20},
  };
  for (const PoolCase& c : cases) {
    EXPECT_EQ(copier::workerCount(c.figures), c.workers) << c.name;
  }
}

// A result that counts how many of its kind are alive.
struct Counted {
  static inline std::atomic<int> alive{0};
  std::size_t value = 0;
  Counted() { ++alive; }
  explicit Counted(std::size_t v) : value(v) { ++alive; }
  Counted(const Counted& o) : value(o.value) { ++alive; }
  Counted(Counted&& o) noexcept : value(o.value) { ++alive; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --alive; }
};

std::vector<std::pair<std::size_t, std::size_t>> tasksOf(std::size_t count, std::size_t each) {
  std::vector<std::pair<std::size_t, std::size_t>> tasks;
  for (std::size_t i = 0; i < count; i += each) tasks.emplace_back(i, std::min(count, i + each));
  return tasks;
}

TEST(OrderedWorkersTest, ResultsComeInListOrderAndAreLetGoOfWhenTaken) {
  constexpr std::size_t kCount = 2000;
  for (const unsigned jobs : {1u, 3u, 8u}) {
    {
      // Later items finish first: the earliest tasks are the slowest.
      copier::OrderedWorkers<Counted> pool(kCount, tasksOf(kCount, 7), jobs, [](std::size_t i) {
        if (i < 50) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return Counted(i * 3);
      });
      std::size_t idles = 0;
      for (std::size_t i = 0; i < kCount; ++i) {
        const Counted c = pool.take(i, [&idles] { ++idles; });
        ASSERT_EQ(c.value, i * 3) << jobs << " workers, item " << i;
      }
      pool.join();
      // Every task's results were given up as its last item was taken, before the pool ends.
      EXPECT_EQ(Counted::alive.load(), 0) << jobs << " workers";
    }
    EXPECT_EQ(Counted::alive.load(), 0);
  }
}

TEST(OrderedWorkersTest, AFailureReachesTheCallerAtItsItemOnly) {
  copier::OrderedWorkers<std::string> pool(10, tasksOf(10, 4), 3, [](std::size_t i) {
    if (i == 5) throw std::runtime_error("item five");
    return std::to_string(i);
  });
  for (std::size_t i = 0; i < 10; ++i) {
    if (i == 5) {
      EXPECT_THROW(pool.take(i, [] {}), std::runtime_error);
    } else {
      EXPECT_EQ(pool.take(i, [] {}), std::to_string(i));
    }
  }
}

TEST(OrderedWorkersTest, ItemsOutsideTheTasksAreNotTakenAndGapsAreFine) {
  // Tasks that leave items out (the serial ones, which the caller copies itself).
  const std::vector<std::pair<std::size_t, std::size_t>> tasks = {{0, 3}, {4, 6}, {9, 12}};
  copier::OrderedWorkers<std::size_t> pool(12, tasks, 2, [](std::size_t i) { return i + 100; });
  for (const auto& [first, end] : tasks) {
    for (std::size_t i = first; i < end; ++i) EXPECT_EQ(pool.take(i, [] {}), i + 100);
  }
}

}  // namespace
