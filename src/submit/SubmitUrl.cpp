#include "submit/SubmitUrl.h"

#include <new>

#include "json/JsonObject.h"
#include "submit/Endpoint.h"
#include "text/Codepage.h"
#include "web/WebRequest.h"

namespace corvanel::submit {
namespace {

// Unreserved characters and those an address may hold in a query value
// without changing how it splits into pairs.
bool StaysAsItIs(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
    return true;
  return std::string_view("-._~!$'()*,;:@/?").find(static_cast<char>(byte)) !=
         std::string_view::npos;
}

}  // namespace

std::string EncodeQueryValue(std::string_view local) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text::AnsiToUtf8(local)) {
    const auto byte = static_cast<unsigned char>(c);
    if (StaysAsItIs(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

SubmitAnswer ReadSubmitAnswer(std::string_view body, int status, SubmitChannel channel) {
  const bool fast = channel == SubmitChannel::kFast;
  SubmitAnswer out;
  out.status = status;
  try {
    // A failed parse leaves every read below empty, which is what callers rely on.
    json::JsonObject answer;
    answer.Parse(text::Utf8ToAnsi(body));
    out.result.remain = answer.GetText(fast ? "remain_daily" : "remain");
    out.result.success = answer.GetText(fast ? "success_daily" : "success");
    out.result.not_valid = answer.GetText("not_valid");
    out.result.not_same_site = answer.GetText("not_same_site");
    for (int i = 0, n = answer.Count("not_same_site"); i < n; ++i) {
      out.notSameSiteUrls.push_back(answer.GetElementText(i, "not_same_site"));
    }
    for (int i = 0, n = answer.Count("not_valid"); i < n; ++i) {
      out.notValidUrls.push_back(answer.GetElementText(i, "not_valid"));
    }
    out.error = answer.GetText("error");
    out.message = answer.GetText("message");
  } catch (const std::bad_alloc&) {
    out.result = {};
    out.notSameSiteUrls.clear();
    out.notValidUrls.clear();
    out.error.clear();
    out.message.clear();
  }
  return out;
}

SubmitAnswer SubmitUrlWithDetails(std::string_view site, std::string_view token,
                                  std::string_view targetUrl, const SubmitSettings& settings) {
  std::string address = settings.endpoint;
  address.append("?site=").append(EncodeQueryValue(site));
  address.append("&token=").append(EncodeQueryValue(token));
  if (settings.channel == SubmitChannel::kFast) address.append("&type=daily");

  web::WebRequestOptions request = EndpointRequest(settings.transport, settings.stopToken,
                                                   {.maxAnswerBytes = settings.maxAnswerBytes,
                                                    .timeLimitSeconds = settings.timeLimitSeconds,
                                                    .stopGrace = settings.stopGrace});
  // Converted once, here, rather than copied as text and converted again;
  // ASCII (most often) is its own UTF-8 and goes as it is.
  std::string converted;
  if (text::IsAscii(targetUrl)) {
    request.bodyBytes = targetUrl;
  } else {
    converted = text::AnsiToUtf8(targetUrl);
    request.bodyBytes = converted;
  }
  const web::WebResponse response = web::WebRequest(address, request);

  SubmitAnswer out = ReadSubmitAnswer(response.body, response.status, settings.channel);
  out.failure = response.failure;
  // An interface that echoes the address (or the token) in its texts must
  // not have them shown or written to a report.
  for (text::Text* shown :
       {&out.error, &out.message, &out.result.not_same_site, &out.result.not_valid}) {
    *shown = MaskSecret(*shown, token);
  }
  for (text::TextList* listed : {&out.notSameSiteUrls, &out.notValidUrls}) {
    for (text::Text& url : *listed) url = MaskSecret(url, token);
  }
  return out;
}

bool AcceptedOne(const SubmitAnswer& answer) {
  return answer.status == 200 && answer.error.empty() && answer.result.success == "1";
}

SubmitResult SubmitUrl(std::string_view site, std::string_view token, std::string_view targetUrl,
                       const SubmitSettings& settings) {
  return SubmitUrlWithDetails(site, token, targetUrl, settings).result;
}

}  // namespace corvanel::submit
