// Counted references: the engine's reference-counting interface, its smart pointer, and the one
// helper that implements the counting for every class of this project.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// Every engine object, and every object the system hands to the engine, is counted through
// this interface. Counts start at 0; the first CefRefPtr makes them 1.
class CefBase {
 public:
  virtual void AddRef() const = 0;
  // Returns true when this call released the last reference and destroyed the object.
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual ~CefBase() = default;
};

template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* ptr) : ptr_(ptr) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
  CefRefPtr(CefRefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  template <class U>
  CefRefPtr(CefRefPtr<U>&& other) noexcept : ptr_(other.release()) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }

  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Gives up the reference without releasing it; the caller now owns it.
  T* release() { return std::exchange(ptr_, nullptr); }

  friend bool operator==(const CefRefPtr& a, const CefRefPtr& b) { return a.ptr_ == b.ptr_; }
  friend bool operator==(const CefRefPtr& a, std::nullptr_t) { return a.ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Implements the counting of CefBase for a class that derives from the given interfaces:
// `class RendererApp : public CefRefCounted<CefApp, CefRenderProcessHandler>`. Interfaces that
// derive virtually from CefBase share one count. Objects must be created with `new`.
template <class... Interfaces>
class CefRefCounted : public Interfaces... {
 public:
  void AddRef() const override { refCount_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const override {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }
  bool HasOneRef() const override { return refCount_.load(std::memory_order_acquire) == 1; }

 protected:
  CefRefCounted() = default;
  ~CefRefCounted() override = default;

 private:
  mutable std::atomic<std::int32_t> refCount_{0};
};
