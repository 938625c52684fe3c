/*
 * Keeps one WIC factory for each thread that asks, in a thread-local object that starts COM when
 * made and undoes it when the thread ends.
 */
#include "tools/korvadsp/images/wic_win32.h"

#include <windows.h>

namespace korvadsp {
namespace {

struct ThreadsFactory {
  ThreadsFactory() {
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Only a start that succeeded is balanced by CoUninitialize; S_FALSE, COM on already in this
    // model, counts as one.
    com_started = SUCCEEDED(started);
    // RPC_E_CHANGED_MODE: on already, in the other threading model; usable.
    if (!com_started && started != RPC_E_CHANGED_MODE) return;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
      factory = nullptr;
    }
  }
  ~ThreadsFactory() {
    // The factory goes first, while COM is still up.
    if (factory != nullptr) factory->Release();
    if (com_started) CoUninitialize();
  }
  ThreadsFactory(const ThreadsFactory&) = delete;
  ThreadsFactory& operator=(const ThreadsFactory&) = delete;

  bool com_started = false;
  IWICImagingFactory* factory = nullptr;
};

}  // namespace

IWICImagingFactory* WicFactory() {
  thread_local ThreadsFactory made;
  return made.factory;
}

}  // namespace korvadsp
