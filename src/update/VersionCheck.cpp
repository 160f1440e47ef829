#include "update/VersionCheck.h"

#include <cmath>

#include "text/Codepage.h"
#include "text/Extract.h"
#include "text/Numbers.h"
#include "web/WebRequest.h"

namespace corvanel::update {
namespace {

// Code page 936 texts of the update answer and prompt.
constexpr std::string_view kLatestMarker = "\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE[";   // 最新版本[
constexpr std::string_view kAddressMarker = "\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7[";  // 下载地址[
// 有新版本更新,是否更新！\r\n不更新将无法继续使用。\r\n若无法下载联系QQ：
constexpr std::string_view kPrompt =
    "\xD3\xD0\xD0\xC2\xB0\xE6\xB1\xBE\xB8\xFC\xD0\xC2,\xCA\xC7\xB7\xF1\xB8\xFC\xD0\xC2\xA3\xA1\r\n"
    "\xB2\xBB\xB8\xFC\xD0\xC2\xBD\xAB\xCE\xDE\xB7\xA8\xBC\xCC\xD0\xF8\xCA\xB9\xD3\xC3\xA1\xA3\r\n"
    "\xC8\xF4\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\xC1\xAA\xCF\xB5QQ\xA3\xBA";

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
  answer.latestVersion = text::ReadNumber(text::TextBetween(localText, kLatestMarker, "]"));
  // "1e999" must not count as newer than every version for ever.
  if (!std::isfinite(answer.latestVersion)) answer.latestVersion = 0;
  answer.downloadAddress = text::TextBetween(localText, kAddressMarker, "]");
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

  text::Text message(kPrompt);
  message += settings.supportContact;
  if (!prompt.AskToUpdate(message)) return VersionCheckOutcome::kUpdateDeclined;
  if (IsWebAddress(answer.downloadAddress)) {
    prompt.OpenAddress(text::AnsiToUtf8(answer.downloadAddress));
  }
  return VersionCheckOutcome::kUpdateAccepted;
}

}  // namespace corvanel::update
