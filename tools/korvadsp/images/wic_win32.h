// What the Windows build's PNG writer and reader share of the Windows
// Imaging Component: a COM interface held for a scope, and one factory a
// thread.
#pragma once

#include <wincodec.h>

namespace korvadsp {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface** out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// This thread's WIC factory, COM started for it: made at the first call and
// kept until the thread ends (a factory and COM for every picture were most
// of a run under Wine). Null when COM or WIC cannot be had.
IWICImagingFactory* WicFactory();

}  // namespace korvadsp
