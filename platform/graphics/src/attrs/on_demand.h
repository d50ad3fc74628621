// A value made on first set: the optional-like slot of one attribute class. An unset class costs a
// pointer rather than the class's full size, so an item pays only for the attributes it holds.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvar {

template <class T>
class OnDemand {
 public:
  OnDemand() = default;
  OnDemand(std::nullopt_t) {}
  OnDemand(const OnDemand& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  OnDemand(OnDemand&&) noexcept = default;
  OnDemand& operator=(const OnDemand& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  OnDemand& operator=(OnDemand&&) noexcept = default;
  OnDemand& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }
  OnDemand& operator=(const std::optional<T>& o) {
    if (o) *this = *o;
    else p_.reset();
    return *this;
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<std::decay_t<U>, OnDemand> &&
                                              !std::is_same_v<std::decay_t<U>, std::optional<T>> &&
                                              std::is_assignable_v<T&, U&&>>>
  OnDemand& operator=(U&& v) {
    if (p_) *p_ = std::forward<U>(v);
    else p_ = std::make_unique<T>(std::forward<U>(v));
    return *this;
  }

  template <class... A>
  T& emplace(A&&... args) {
    p_ = std::make_unique<T>(std::forward<A>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }
  // The value to change (SharedOnDemand's spelling, so code serves both).
  T& Edit() { return *p_; }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T& value() {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  const T& value() const {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }
  // The value as a plain optional, for callers that hand it on.
  operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

 private:
  std::unique_ptr<T> p_;
};

// A value made on first set that items may share: a reader sets one parsed text on item after item,
// and copying the result into each would cost more than the rest of the set. Reads see the shared
// value; Edit() copies it first while another holder shares it. One pointer: the count lives with
// the value.
template <class T>
class SharedOnDemand {
 public:
  SharedOnDemand() = default;
  SharedOnDemand(std::nullopt_t) {}
  SharedOnDemand(const SharedOnDemand& o) : p_(o.p_) {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedOnDemand(SharedOnDemand&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  SharedOnDemand& operator=(SharedOnDemand o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~SharedOnDemand() { reset(); }

  SharedOnDemand& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  SharedOnDemand& operator=(T v) {
    emplace(std::move(v));
    return *this;
  }
  template <class... A>
  T& emplace(A&&... args) {
    Box* made = new Box{std::forward<A>(args)...};
    reset();
    p_ = made;
    return p_->value;
  }
  void reset() {
    if (p_) Release(std::exchange(p_, nullptr));
  }
  T& Edit() {
    if (p_->refs.load(std::memory_order_acquire) > 1) emplace(p_->value);
    return p_->value;
  }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  const T& operator*() const { return p_->value; }
  const T* operator->() const { return &p_->value; }

 private:
  struct Box {
    template <class... A>
    explicit Box(A&&... args) : value(std::forward<A>(args)...) {}
    std::atomic<long> refs{1};
    T value;
  };
  // Out of line, so that resetting an empty value stays a test.
  [[gnu::noinline]] static void Release(Box* box) {
    if (box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
  }
  Box* p_ = nullptr;
};

}  // namespace zelvar
