#pragma once

#include <optional>
#include <string>

#include "app/RunContract.h"
#include "text/Text.h"
#include "update/VersionCheck.h"

// The program's message boxes, whichever toolkit shows them: task-modal, with
// no owner window.
namespace corvanel::window {

// Icon and buttons by the platform's flag values.
enum class MessageBoxFlags : unsigned { kStopOk = 16, kExclamationOk = 48, kInformationYesNo = 68 };

enum class MessageBoxResult { kOk, kYes, kNo };

struct MessageBoxRequest {
  text::Text message;  // local text, lines joined by "\r\n"
  MessageBoxFlags flags = MessageBoxFlags::kStopOk;
  // None: the title is "信息："; an empty title leaves the title bar empty.
  std::optional<text::Text> title;
};

// What the title bar shows (UTF-8).
std::string TitleOf(const std::optional<text::Text>& title);

// The answer of a box closed without a button (Escape, the close box): No
// for a Yes/No box, else OK.
MessageBoxResult ClosedWithoutButton(MessageBoxFlags flags);

// The Start click's box for a refused input: its text and icon, an empty title.
MessageBoxRequest InputRefusedBox(app::InputProblem problem);

// The start-up's question whether to update: Yes and No, the default title.
MessageBoxRequest UpdateQuestionBox(const text::Text& message);

// The start-up's update prompt as a message box and the user's browser. A
// toolkit says how it shows a box and opens an address.
class DesktopUpdatePrompt : public update::UpdatePrompt {
 public:
  bool AskToUpdate(const text::Text& message) final;
  void OpenAddress(const std::string& utf8Address) final;

 protected:
  virtual MessageBoxResult Show(const MessageBoxRequest& box) = 0;
  virtual void Open(const std::string& utf8Address) = 0;
};

}  // namespace corvanel::window
