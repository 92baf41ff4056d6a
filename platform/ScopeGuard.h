#pragma once
// Runs a function when the scope it guards is left, however it is left.

#include <utility>

template <class F> class TScopeExit {
  public:
    explicit TScopeExit(F f) : f_(std::move(f)) {}
    ~TScopeExit() { f_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

  private:
    F f_;
};
