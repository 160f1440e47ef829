#pragma once

#include <windows.h>

#include "window/Presenter.h"

struct ITaskbarList3;

namespace corvanel::win32 {

// The run's progress on the window's taskbar button: busy while the site is
// crawled, the share of the list done while it is walked, nothing at rest.
// The taskbar is reached once it says that the button exists.
class TaskbarProgress {
 public:
  TaskbarProgress();
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  // The message the taskbar sends a window once its button exists.
  UINT ButtonCreatedMessage() const { return m_buttonCreated; }
  // The button of `window` exists: the progress goes there from now on.
  void Attach(HWND window);

  void Show(const window::Progress& progress);

  // What the button was last told, and whether the taskbar took it.
  const window::Progress& Shown() const { return m_shown; }
  bool Taken() const { return m_taken; }

 private:
  UINT m_buttonCreated;
  bool m_comStarted = false;
  HWND m_window = nullptr;
  ITaskbarList3* m_taskbar = nullptr;
  window::Progress m_shown;
  bool m_taken = false;
};

}  // namespace corvanel::win32
