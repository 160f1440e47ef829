#pragma once

#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace corvanel::regex {

// Reusable objects that are costly to make (a pattern cache, a JIT stack),
// lent to one caller at a time and taken back when the lease ends. It stands
// in for per-thread objects: thread_local objects with destructors crash or
// hang worker threads on some C++ runtimes (GCC 12's for Windows among them).
// Holds at most as many objects as were ever leased at once; the most
// recently returned one is lent next, so a single thread keeps its own warm.
template <typename T>
class LeasePool {
 public:
  class Lease {
   public:
    Lease(LeasePool& pool, std::unique_ptr<T> object) : m_pool(&pool), m_object(std::move(object)) {}
    ~Lease() {
      if (m_object) m_pool->Return(std::move(m_object));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object.get(); }

   private:
    LeasePool* m_pool;
    std::unique_ptr<T> m_object;
  };

  // An object from the pool, or a new one made with T's default constructor.
  Lease Take() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_idle.empty()) {
        std::unique_ptr<T> object = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(object));
      }
    }
    return Lease(*this, std::make_unique<T>());
  }

 private:
  // Out of memory, the object is dropped instead of kept.
  void Return(std::unique_ptr<T> object) noexcept {
    std::lock_guard lock(m_mutex);
    try {
      m_idle.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
    }
  }

  std::mutex m_mutex;
  std::vector<std::unique_ptr<T>> m_idle;
};

}  // namespace corvanel::regex
