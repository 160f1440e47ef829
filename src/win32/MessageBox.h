#pragma once

#include <optional>
#include <string>

#include "text/Text.h"
#include "window/MessageBoxes.h"

// The program's message boxes: the platform's own, task-modal, with no owner.
namespace corvanel::win32 {

using window::MessageBoxFlags;
using window::MessageBoxResult;

// What is handed to MessageBoxW: the text, the title ("信息：" when none is
// given; an empty title stays empty) and the flags with task-modality added.
struct MessageBoxCall {
  std::wstring text;
  std::wstring title;
  unsigned flags = 0;
};

MessageBoxCall MessageBoxCallOf(const text::Text& message, MessageBoxFlags flags,
                                const std::optional<text::Text>& title);

// Shows the box and waits for the answer. A Yes/No box closed without a
// button counts as No.
MessageBoxResult ShowMessageBox(const window::MessageBoxRequest& request);

}  // namespace corvanel::win32
