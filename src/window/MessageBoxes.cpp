/*
 * Builds the requests for the program's message boxes and turns their answers into decisions,
 * while a derived class does the showing and the opening of addresses. A missing title and an
 * empty one are kept apart all the way: the first becomes the default title, the second stays
 * empty.
 */
#include "window/MessageBoxes.h"

#include "app/RunTexts.h"
#include "text/Codepage.h"
#include "window/WindowTexts.h"

namespace corvanel::window {

std::string TitleOf(const std::optional<text::Text>& title) {
  return title ? text::AnsiToUtf8(*title) : std::string(texts::kDefaultTitle);
}

MessageBoxResult ClosedWithoutButton(MessageBoxFlags flags) {
  return flags == MessageBoxFlags::kInformationYesNo ? MessageBoxResult::kNo
                                                     : MessageBoxResult::kOk;
}

MessageBoxRequest InputRefusedBox(app::InputProblem problem) {
  return {app::texts::InputRefused(problem),
          problem == app::InputProblem::kSiteWithoutHttp ? MessageBoxFlags::kStopOk
                                                         : MessageBoxFlags::kExclamationOk,
          text::Text()};
}

MessageBoxRequest UpdateQuestionBox(const text::Text& message) {
  return {message, MessageBoxFlags::kInformationYesNo, std::nullopt};
}

bool DesktopUpdatePrompt::AskToUpdate(const text::Text& message) {
  // Only Yes agrees to the update; any other result counts as a refusal.
  return Show(UpdateQuestionBox(message)) == MessageBoxResult::kYes;
}

void DesktopUpdatePrompt::OpenAddress(const std::string& utf8Address) { Open(utf8Address); }

}  // namespace corvanel::window
