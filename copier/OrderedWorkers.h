// A pool of workers that run tasks (runs of consecutive items) while the calling thread takes
// the results in list order: it sleeps only when the next item in order is not done yet, and
// only the worker that finishes that item wakes it. The report is written from the results in
// that order, so a run with workers writes exactly what a one-worker run writes. A worker that
// cannot be started leaves its share to the others, or to the calling thread when none could
// be; an exception thrown by an item's work (out of memory) reaches the caller when it takes
// that item, so nothing ends the process from a worker. A task's results are held from the
// moment a worker starts it until the caller has taken its last item, so the memory of the
// results follows the tasks in flight, not the length of the list.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace copier {

// What the size of a pool of workers depends on.
struct PoolFigures {
  unsigned jobs = 0;             // asked for; 0: the default
  unsigned cores = 1;            // the cores this process may run on
  double busyCores = 0;          // of those, how many other processes keep busy
  std::size_t descriptors = 0;   // the process's limit on open descriptors; 0: none
  std::size_t addressSpace = 0;  // its limit on address space in bytes; 0: none
};

// Descriptors kept for everything but the workers (the log, the lock, the gathered folder's
// handles), and what each worker holds open at once (a source, its destination, folders).
inline constexpr std::size_t kReservedDescriptors = 32;
inline constexpr std::size_t kDescriptorsPerWorker = 4;
// The address space a worker takes at most: its stack, its copy buffer and the allocator's
// arena for its thread. Under a limit on the address space, half of it is for workers.
inline constexpr std::size_t kBytesPerWorker = std::size_t(32) << 20;

// The workers of a pool: `jobs` when asked for, else one per core and one more for each core
// other processes keep busy, up to twice the cores. The scheduler shares a busy core among the
// threads that want it, so a pool of one worker per core on a loaded machine gets a share of
// the machine that shrinks with the load, and fewer workers than cores a smaller one still:
// measured with half the cores busy, 22-30 workers on 15 cores copied faster than 15, 15
// faster than 8, and one per idle core slowest of all. Never more than the descriptor and
// address-space limits leave room for, so a low `ulimit -n` or `ulimit -v` slows the copy
// instead of failing files or the run.
inline unsigned workerCount(const PoolFigures& f) {
  const unsigned cores = std::max(1u, f.cores);
  unsigned n = f.jobs;
  if (n == 0) {
    const double busy = std::clamp(f.busyCores, 0.0, static_cast<double>(cores));
    n = cores + static_cast<unsigned>(busy + 0.5);
  }
  if (f.descriptors) {
    const std::size_t room = f.descriptors > kReservedDescriptors ? f.descriptors - kReservedDescriptors : 0;
    n = static_cast<unsigned>(std::clamp<std::size_t>(room / kDescriptorsPerWorker, 1, n));
  }
  if (f.addressSpace) n = static_cast<unsigned>(std::clamp<std::size_t>(f.addressSpace / 2 / kBytesPerWorker, 1, n));
  return n;
}

template <class Result>
class OrderedWorkers {
 public:
  using Task = std::pair<std::size_t, std::size_t>;  // items [first, second)

  // Starts up to `jobs` workers on `tasks` (in list order) over `count` items; `work(i)`
  // gives item i's result and is called once for each item of a task, on a worker.
  template <class Work>
  OrderedWorkers(std::size_t count, std::vector<Task> tasks, unsigned jobs, Work work) : work_(work) {
    (void)count;
    for (const Task& task : tasks) add(task);
    close();
    start(std::min<unsigned>(jobs, static_cast<unsigned>(tasks_.size())));
  }
  // A pool whose tasks come later, while it runs: `jobs` workers wait for add() until close().
  // Tasks may come in any order of their items (those the listing could hand over at once
  // first, the others once it ended); each item belongs to one task.
  template <class Work>
  OrderedWorkers(unsigned jobs, Work work) : work_(work) {
    start(jobs);
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;
  ~OrderedWorkers() {
    close();
    join();
  }

  // Hands the workers the items [task.first, task.second), none of them handed before.
  void add(const Task& task) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      for (std::size_t i = task.first; i < task.second; ++i) item(i).task = static_cast<std::uint32_t>(tasks_.size());
      tasks_.push_back(Record{task, nullptr});
    }
    taskAdded_.notify_one();
  }
  // No more tasks: workers end once the last one is done.
  void close() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      closed_ = true;
    }
    taskAdded_.notify_all();
  }

  // The result of item i, one of a task; calls idle() about every 50 ms while it waits.
  // Items are taken in list order, after close().
  template <class Idle>
  Result take(std::size_t i, const Idle& idle) {
    if (workers_.empty()) return work_(i);
    Item& it = itemAt(i);
    Record* record = nullptr;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      record = &tasks_[it.task];
    }
    if (!it.done.load()) {
      // Waits for the rest of its task too: one worker does a task's items in order, so the
      // caller sleeps once a task, not once an item, when it is ahead of the workers.
      const std::size_t last = record->task.second - 1;
      Item& end = itemAt(last);
      std::unique_lock<std::mutex> guard(mutex_);
      waitingFor_.store(last);
      while (!end.done.load()) {
        doneChanged_.wait_for(guard, std::chrono::milliseconds(50));
        guard.unlock();
        idle();
        guard.lock();
      }
      waitingFor_.store(kNobody);
    }
    if (!record->held) throw std::bad_alloc();
    Slot& slot = record->held[i - record->task.first];
    std::exception_ptr failure = std::move(slot.failure);
    Result result = std::move(slot.result);
    // The task's last item: no worker touches its slots again.
    if (i + 1 == record->task.second) record->held.reset();
    if (failure) std::rethrow_exception(failure);
    return result;
  }

  void join() {
    for (std::thread& w : workers_) w.join();
    workers_.clear();
  }

 private:
  struct Slot {
    Result result{};
    std::exception_ptr failure;
  };
  struct Record {
    Task task;
    std::unique_ptr<Slot[]> held;  // the results, while in flight
  };
  struct Item {
    std::atomic<char> done{0};
    std::uint32_t task = 0;
  };
  // Items are kept in blocks made as tasks name them, so a pool need not know how many
  // items there will be; the table of blocks is made once, for every item a listing can hold.
  static constexpr std::size_t kBlockBits = 14;
  static constexpr std::size_t kBlocks = std::size_t(1) << 12;
  static constexpr std::size_t kNobody = ~std::size_t(0);

  // Item i; its block is made under the lock (add) before any worker or taker reads it.
  Item& item(std::size_t i) {
    const std::size_t b = i >> kBlockBits;
    if (b >= kBlocks) throw std::length_error("too many items for the pool");
    if (!blocks_[b]) blocks_[b] = std::make_unique<Item[]>(std::size_t(1) << kBlockBits);
    return blocks_[b][i & ((std::size_t(1) << kBlockBits) - 1)];
  }

  // An item of a task handed over already: its block, made before the task was, is read
  // without the lock (taking the task, or the item's turn, ordered the two).
  Item& itemAt(std::size_t i) { return blocks_[i >> kBlockBits][i & ((std::size_t(1) << kBlockBits) - 1)]; }

  void start(unsigned jobs) {
    for (unsigned w = 0; w < jobs; ++w) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // no more threads (a thread or memory limit): the ones started do it all
      }
    }
  }

  void run() {
    for (;;) {
      Record* record = nullptr;
      {
        std::unique_lock<std::mutex> guard(mutex_);
        taskAdded_.wait(guard, [this] { return next_ < tasks_.size() || closed_; });
        if (next_ >= tasks_.size()) return;
        record = &tasks_[next_++];  // a deque's elements stay where they are as it grows
      }
      const auto [first, end] = record->task;
      // Out of memory for the task's slots: each of its items fails so, as it is taken.
      try {
        record->held = std::make_unique<Slot[]>(end - first);
      } catch (const std::bad_alloc&) {
      }
      for (std::size_t i = first; i < end; ++i) {
        if (record->held) {
          Slot& slot = record->held[i - first];
          try {
            slot.result = work_(i);
          } catch (...) {
            slot.failure = std::current_exception();
          }
        }
        itemAt(i).done.store(1);
        if (waitingFor_.load() == i) {
          std::lock_guard<std::mutex> guard(mutex_);
          doneChanged_.notify_one();
        }
      }
    }
  }

  std::unique_ptr<std::unique_ptr<Item[]>[]> blocks_ = std::make_unique<std::unique_ptr<Item[]>[]>(kBlocks);
  std::deque<Record> tasks_;
  std::size_t next_ = 0;  // the next task a worker takes
  bool closed_ = false;
  std::atomic<std::size_t> waitingFor_{kNobody};
  std::mutex mutex_;
  std::condition_variable taskAdded_;
  std::condition_variable doneChanged_;
  std::function<Result(std::size_t)> work_;
  std::vector<std::thread> workers_;
};

}  // namespace copier
