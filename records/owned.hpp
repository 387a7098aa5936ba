// One object owned by one other, deleted with it: what std::unique_ptr
// does, for code that must build against POSIX alone, where the standard
// library's <memory> does not compile (it needs the C library's GNU
// extensions for its atomic parts).
#pragma once

namespace callwright {

template <typename T>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* object) : object_(object) {}
  ~Owned() { delete object_; }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  // Deletes what was owned, and owns `object` (nothing by default).
  void reset(T* object = nullptr) {
    T* old = object_;
    object_ = object;
    delete old;
  }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  bool operator==(decltype(nullptr)) const { return object_ == nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace callwright
