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
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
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
  OrderedWorkers(std::size_t count, std::vector<Task> tasks, unsigned jobs, Work work)
      : tasks_(std::move(tasks)), slots_(tasks_.size()), done_(count), waitingFor_(count), work_(work) {
    const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(tasks_.size()));
    for (unsigned w = 0; w < threads; ++w) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // no more threads (a thread or memory limit): the ones started do it all
      }
    }
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;
  ~OrderedWorkers() { join(); }

  // The result of item i, one of a task; calls idle() about every 50 ms while it waits.
  // Items are taken in list order.
  template <class Idle>
  Result take(std::size_t i, const Idle& idle) {
    if (workers_.empty()) return work_(i);
    if (!done_[i].load()) {
      std::unique_lock<std::mutex> guard(mutex_);
      waitingFor_.store(i);
      while (!done_[i].load()) {
        doneChanged_.wait_for(guard, std::chrono::milliseconds(50));
        guard.unlock();
        idle();
        guard.lock();
      }
      waitingFor_.store(done_.size());
    }
    const std::size_t t = taskOf(i);
    if (!slots_[t]) throw std::bad_alloc();
    Slot& slot = slots_[t][i - tasks_[t].first];
    std::exception_ptr failure = std::move(slot.failure);
    Result result = std::move(slot.result);
    // The task's last item: no worker touches its slots again.
    if (i + 1 == tasks_[t].second) slots_[t].reset();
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

  void run() {
    for (;;) {
      const std::size_t t = nextTask_.fetch_add(1);
      if (t >= tasks_.size()) return;
      const auto [first, end] = tasks_[t];
      // Out of memory for the task's slots: each of its items fails so, as it is taken.
      try {
        slots_[t] = std::make_unique<Slot[]>(end - first);
      } catch (const std::bad_alloc&) {
      }
      for (std::size_t i = first; i < end; ++i) {
        if (slots_[t]) {
          Slot& slot = slots_[t][i - first];
          try {
            slot.result = work_(i);
          } catch (...) {
            slot.failure = std::current_exception();
          }
        }
        done_[i].store(1);
        if (waitingFor_.load() == i) {
          std::lock_guard<std::mutex> guard(mutex_);
          doneChanged_.notify_one();
        }
      }
    }
  }

  // The task that holds item i: the one after the last item taken, in nearly every case.
  std::size_t taskOf(std::size_t i) {
    if (cursor_ >= tasks_.size() || i < tasks_[cursor_].first || i >= tasks_[cursor_].second) {
      const auto after = std::upper_bound(tasks_.begin(), tasks_.end(), i,
                                          [](std::size_t item, const Task& task) { return item < task.first; });
      cursor_ = static_cast<std::size_t>(after - tasks_.begin()) - 1;
    }
    return cursor_;
  }

  std::vector<Task> tasks_;
  std::vector<std::unique_ptr<Slot[]>> slots_;  // a task's, while in flight
  std::size_t cursor_ = 0;                      // the task of the item last taken
  std::vector<std::atomic<char>> done_;
  std::atomic<std::size_t> waitingFor_;
  std::atomic<std::size_t> nextTask_{0};
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  std::function<Result(std::size_t)> work_;
  std::vector<std::thread> workers_;
};

}  // namespace copier
