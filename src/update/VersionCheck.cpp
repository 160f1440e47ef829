#include "update/VersionCheck.h"

#include <cmath>

#include "text/Codepage.h"
#include "text/Extract.h"
#include "text/Numbers.h"
#include "web/WebRequest.h"

namespace corvanel::update {
namespace {

// The texts of the update answer and prompt, written in UTF-8 and used as
// local text, converted once.
const text::Text& LatestMarker() {
  static const text::Text local = text::Utf8ToAnsi("最新版本[");
  return local;
}
const text::Text& AddressMarker() {
  static const text::Text local = text::Utf8ToAnsi("下载地址[");
  return local;
}
const text::Text& Prompt() {
  static const text::Text local =
      text::Utf8ToAnsi("有新版本更新,是否更新！\r\n不更新将无法继续使用。\r\n若无法下载联系QQ：");
  return local;
}

constexpr double kThreshold = -0.0000001;

// A browser is handed web addresses only: anything else (a file path, a
// custom scheme) could start a program on the user's machine.
bool IsWebAddress(std::string_view address) {
  return address.size() > 7 &&
         (text::EqualsIgnoreAsciiCase(address.substr(0, 7), "http://") ||
          (address.size() > 8 && text::EqualsIgnoreAsciiCase(address.substr(0, 8), "https://")));
}

}  // namespace

UpdateAnswer ReadUpdateAnswer(std::string_view localText) {
  UpdateAnswer answer;
  answer.latestVersion = text::ReadNumber(text::TextBetween(localText, LatestMarker(), "]"));
  // "1e999" must not count as newer than every version for ever.
  if (!std::isfinite(answer.latestVersion)) answer.latestVersion = 0;
  answer.downloadAddress = text::TextBetween(localText, AddressMarker(), "]");
  return answer;
}

bool IsNewer(double latest, double program) { return program - latest < kThreshold; }

VersionCheckOutcome VersionCheck(const VersionCheckSettings& settings, UpdatePrompt& prompt) {
  if (settings.updateHost.empty()) return VersionCheckOutcome::kGoOn;

  web::WebRequestOptions request;
  request.transport = settings.transport;
  request.transport.limits = {.maxBodyBytes = settings.maxAnswerBytes,
                              .overflow = web::BodyOverflow::kFail,
                              .totalSeconds = settings.timeLimitSeconds};
  const web::WebResponse response =
      web::WebRequest("https://" + settings.updateHost + "/baidu_upload.php", request);
  const UpdateAnswer answer = ReadUpdateAnswer(text::Utf8ToAnsi(response.body));
  if (!IsNewer(answer.latestVersion, settings.programVersion)) return VersionCheckOutcome::kGoOn;

  text::Text message(Prompt());
  message += settings.supportContact;
  if (!prompt.AskToUpdate(message)) return VersionCheckOutcome::kUpdateDeclined;
  if (IsWebAddress(answer.downloadAddress)) {
    prompt.OpenAddress(text::AnsiToUtf8(answer.downloadAddress));
  }
  return VersionCheckOutcome::kUpdateAccepted;
}

}  // namespace corvanel::update
