// Jobs run on worker threads and taken back in the order they were given:
// the archive's small files are read in parallel, yet what they hold is
// passed on as if they had been read one after another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// `Job`: default-constructible and movable, with `void Run(Worker&)`.
// `Worker`: what one thread runs jobs with (a search, a buffer), made on each
// worker thread and kept from job to job. Every call but the workers' own is
// the calling thread's.
template <typename Job, typename Worker>
class OrderedJobs {
 public:
  using MakeWorker = std::function<std::unique_ptr<Worker>()>;

  // `threads` worker threads, each with a worker of `make_worker`; at most
  // `most_in_flight` jobs given and not yet taken back.
  OrderedJobs(std::size_t threads, std::size_t most_in_flight, MakeWorker make_worker)
      : most_in_flight_(most_in_flight), make_worker_(std::move(make_worker)) {
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { Work(); });
    }
  }

  // Jobs still queued are dropped: the run is ending early. Every thread is
  // joined here, before any member goes.
  ~OrderedJobs() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // The job being filled, a new one when none is.
  Job& Filling() {
    if (!filling_) {
      filling_ = std::make_unique<Slot>();
    }
    return filling_->job;
  }

  // Queues the job being filled, if any.
  void Queue() {
    if (!filling_) {
      return;
    }
    Slot& queued = *filling_;
    order_.push_back(std::move(filling_));
    {
      const std::lock_guard lock(mutex_);
      todo_.push_back(&queued);
    }
    work_.notify_one();
  }

  // Whether as many jobs are in flight as may be.
  bool Busy() const { return order_.size() >= most_in_flight_; }

  // The oldest job once it has run, taken back; none when none is in flight,
  // or (without `wait`) when the oldest has not run yet. Rather than wait,
  // the calling thread runs queued jobs itself, with `caller`.
  std::optional<Job> Next(bool wait, Worker& caller) {
    if (order_.empty()) {
      return std::nullopt;
    }
    while (wait && RunQueued(caller)) {
    }
    {
      std::unique_lock lock(mutex_);
      if (wait) {
        done_.wait(lock, [&] { return order_.front()->done; });
      } else if (!order_.front()->done) {
        return std::nullopt;
      }
    }
    std::optional<Job> job(std::move(order_.front()->job));
    order_.pop_front();
    return job;
  }

 private:
  struct Slot {
    Job job;
    bool done = false;  // guarded by mutex_
  };

  // A worker thread: its worker is its own, kept from job to job.
  void Work() {
    const std::unique_ptr<Worker> worker = make_worker_();
    while (true) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
        if (stopping_) {
          return;
        }
        slot = todo_.front();
        todo_.pop_front();
      }
      RunAndMark(*slot, *worker);
    }
  }

  // Runs the job queued longest, unless the oldest job has run already or
  // none is queued; returns whether it ran one.
  bool RunQueued(Worker& worker) {
    Slot* slot = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (order_.front()->done || todo_.empty()) {
        return false;
      }
      slot = todo_.front();
      todo_.pop_front();
    }
    RunAndMark(*slot, worker);
    return true;
  }

  void RunAndMark(Slot& slot, Worker& worker) {
    slot.job.Run(worker);
    {
      const std::lock_guard lock(mutex_);
      slot.done = true;
    }
    done_.notify_one();
  }

  const std::size_t most_in_flight_;
  const MakeWorker make_worker_;
  // The calling thread's: the job being filled, and the jobs given in the
  // order they came.
  std::unique_ptr<Slot> filling_;
  std::deque<std::unique_ptr<Slot>> order_;

  std::mutex mutex_;
  std::condition_variable work_;  // a job queued, or stopping
  std::condition_variable done_;  // a job run
  std::deque<Slot*> todo_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
