// A pool of workers that run tasks (runs of consecutive items) while the calling thread takes
// the results in list order: it sleeps only when the next item in order is not done yet, and
// only the worker that finishes that item wakes it. The report is written from the results in
// that order, so a run with workers writes exactly what a one-worker run writes. A worker that
// cannot be started leaves its share to the others, or to the calling thread when none could
// be; an exception thrown by an item's work (out of memory) reaches the caller when it takes
// that item, so nothing ends the process from a worker.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace copier {

template <class Result>
class OrderedWorkers {
 public:
  using Task = std::pair<std::size_t, std::size_t>;  // items [first, second)

  // Starts up to `jobs` workers on `tasks` (in list order) over `count` items; `work(i)`
  // gives item i's result and is called once for each item of a task, on a worker.
  template <class Work>
  OrderedWorkers(std::size_t count, std::vector<Task> tasks, unsigned jobs, Work work)
      : tasks_(std::move(tasks)), results_(count), failures_(count), done_(count), waitingFor_(count), work_(work) {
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
      waitingFor_.store(results_.size());
    }
    if (failures_[i]) std::rethrow_exception(failures_[i]);
    return std::move(results_[i]);
  }

  void join() {
    for (std::thread& w : workers_) w.join();
    workers_.clear();
  }

 private:
  void run() {
    for (;;) {
      const std::size_t t = nextTask_.fetch_add(1);
      if (t >= tasks_.size()) return;
      for (std::size_t i = tasks_[t].first; i < tasks_[t].second; ++i) {
        try {
          results_[i] = work_(i);
        } catch (...) {
          failures_[i] = std::current_exception();
        }
        done_[i].store(1);
        if (waitingFor_.load() == i) {
          std::lock_guard<std::mutex> guard(mutex_);
          doneChanged_.notify_one();
        }
      }
    }
  }

  std::vector<Task> tasks_;
  std::vector<Result> results_;
  std::vector<std::exception_ptr> failures_;
  std::vector<std::atomic<char>> done_;
  std::atomic<std::size_t> waitingFor_;
  std::atomic<std::size_t> nextTask_{0};
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  std::function<Result(std::size_t)> work_;
  std::vector<std::thread> workers_;
};

}  // namespace copier
