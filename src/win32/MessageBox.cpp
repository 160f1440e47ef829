#include "win32/MessageBox.h"

#include <windows.h>

#include "win32/WideText.h"

namespace corvanel::win32 {

MessageBoxCall MessageBoxCallOf(const text::Text& message, MessageBoxFlags flags,
                                const std::optional<text::Text>& title) {
  MessageBoxCall call;
  call.text = WideFromLocal(message);
  call.title = WideFromUtf8(window::TitleOf(title));
  // Task-modal: every window of the program waits for the answer, also when
  // the box has no owner (the start-up prompt comes before any window).
  call.flags = static_cast<unsigned>(flags) | MB_TASKMODAL;
  return call;
}

MessageBoxResult ShowMessageBox(const window::MessageBoxRequest& request) {
  const MessageBoxCall call = MessageBoxCallOf(request.message, request.flags, request.title);
  const int pressed = MessageBoxW(nullptr, call.text.c_str(), call.title.c_str(), call.flags);
  switch (pressed) {
    case IDYES:
      return MessageBoxResult::kYes;
    case IDOK:
      return MessageBoxResult::kOk;
    default:
      return window::ClosedWithoutButton(request.flags);
  }
}

}  // namespace corvanel::win32
