// Runs a test body on a thread with a small stack.  A walk that recursed as
// deep as its input would get through a 100,000-deep input on the 8 MB main
// stack more often than not, and the test would pass by luck; on 1 MB it
// overflows at once, while an explicit-stack walk needs next to nothing.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace smallstack {

// Runs f to completion on a thread whose stack is `bytes` long; an exception
// f throws is thrown again in the caller.
inline void run(const std::function<void()>& f, std::size_t bytes = std::size_t{1} << 20) {
  struct Job {
    const std::function<void()>* f;  // the body
    std::exception_ptr error;        // what it threw, if anything
  };
  Job job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t t;
  auto body = [](void* p) -> void* {
    Job* j = static_cast<Job*>(p);
    try {
      (*j->f)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  int rc = pthread_create(&t, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("smallstack::run: no thread");
  pthread_join(t, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace smallstack
