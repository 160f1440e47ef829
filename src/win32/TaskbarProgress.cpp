#include "win32/TaskbarProgress.h"

#include <objbase.h>
#include <shobjidl.h>

namespace corvanel::win32 {

TaskbarProgress::TaskbarProgress()
    : m_buttonCreated(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  m_comStarted = SUCCEEDED(started);
}

TaskbarProgress::~TaskbarProgress() {
  if (m_taskbar != nullptr) m_taskbar->Release();
  if (m_comStarted) CoUninitialize();
}

void TaskbarProgress::Attach(HWND window) {
  m_window = window;
  if (m_taskbar == nullptr) {
    void* taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                &taskbar))) {
      return;
    }
    m_taskbar = static_cast<ITaskbarList3*>(taskbar);
    if (FAILED(m_taskbar->HrInit())) {
      m_taskbar->Release();
      m_taskbar = nullptr;
      return;
    }
  }
  Show(m_shown);
}

void TaskbarProgress::Show(const window::Progress& progress) {
  m_shown = progress;
  m_taken = false;
  if (m_taskbar == nullptr || m_window == nullptr) return;
  HRESULT result = S_OK;
  switch (progress.state) {
    case window::Progress::State::kNone:
      result = m_taskbar->SetProgressState(m_window, TBPF_NOPROGRESS);
      break;
    case window::Progress::State::kBusy:
      result = m_taskbar->SetProgressState(m_window, TBPF_INDETERMINATE);
      break;
    case window::Progress::State::kPart:
      result = m_taskbar->SetProgressState(m_window, TBPF_NORMAL);
      // An empty list has no share to show.
      if (SUCCEEDED(result) && progress.total > 0) {
        result = m_taskbar->SetProgressValue(m_window, static_cast<ULONGLONG>(progress.done),
                                             static_cast<ULONGLONG>(progress.total));
      }
      break;
  }
  m_taken = SUCCEEDED(result);
}

}  // namespace corvanel::win32
