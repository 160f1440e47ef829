#include "submit/Bing.h"

#include <cctype>
#include <charconv>
#include <new>

#include "json/JsonObject.h"
#include "json/QuoteJsonString.h"
#include "submit/Endpoint.h"
#include "submit/SubmitUrl.h"
#include "submit/UrlList.h"
#include "text/Codepage.h"
#include "web/WebRequest.h"

namespace corvanel::submit {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A whole number's text form ("12"); nullopt for anything else.
std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// As every endpoint's: no redirect to another origin (the key is in the
// address), time for an answer in flight after a stop.
web::WebRequestOptions Request(const BingSettings& settings) {
  return EndpointRequest(settings.transport, settings.stopToken,
                         {.maxAnswerBytes = settings.maxAnswerBytes,
                          .timeLimitSeconds = settings.timeLimitSeconds,
                          .stopGrace = settings.stopGrace});
}

BingAnswer Answered(const web::WebResponse& response, const BingSettings& settings) {
  BingAnswer answer = ReadBingAnswer(response.body, response.status, settings.key);
  answer.failure = response.failure;
  return answer;
}

}  // namespace

std::string BingBody(std::string_view siteUrl, const std::vector<std::string_view>& urls) {
  std::string body = "{\"siteUrl\":" + json::QuoteJsonString(siteUrl) + ",";
  AppendUrlList(urls, body);
  return body;
}

BingAnswer ReadBingAnswer(std::string_view body, int status, std::string_view key) {
  BingAnswer out;
  out.status = status;
  try {
    json::JsonObject answer;
    answer.Parse(text::Utf8ToAnsi(body));
    out.errorCode = WholeNumber(answer.GetText("ErrorCode"));
    out.message = text::AnsiToUtf8(answer.GetText("Message"));
    // {"d":null} is the answer of an accepted batch: "null", not nothing.
    out.hasResult = !answer.GetText("d", json::Form::kJson).empty();
    out.dailyQuota = WholeNumber(answer.GetText("d.DailyQuota"));
    out.monthlyQuota = WholeNumber(answer.GetText("d.MonthlyQuota"));
  } catch (const std::bad_alloc&) {
    out = BingAnswer{};
    out.status = status;
  }
  // The key is the account's secret: an answer that quotes it shows ***.
  out.message = MaskSecret(out.message, key);
  return out;
}

BingAnswer SubmitToBing(std::string_view siteUrl, const std::vector<std::string_view>& urls,
                        const BingSettings& settings) {
  const std::string address = settings.endpoint + "SubmitUrlbatch?apikey=" +
                              EncodeQueryValue(text::Utf8ToAnsi(settings.key));
  const std::string body = BingBody(siteUrl, urls);
  web::WebRequestOptions request = Request(settings);
  request.method = web::Method::kPost;
  request.bodyBytes = body;
  request.headers = "Content-Type: application/json; charset=utf-8";
  return Answered(web::WebRequest(address, request), settings);
}

BingAnswer ReadBingQuota(std::string_view siteUrl, const BingSettings& settings) {
  const std::string address = settings.endpoint + "GetUrlSubmissionQuota?siteUrl=" +
                              EncodeQueryValue(text::Utf8ToAnsi(siteUrl)) +
                              "&apikey=" + EncodeQueryValue(text::Utf8ToAnsi(settings.key));
  web::WebRequestOptions request = Request(settings);
  request.method = web::Method::kGet;
  return Answered(web::WebRequest(address, request), settings);
}

bool SaysQuota(std::string_view message) {
  return Lower(message).find("quota") != std::string::npos;
}

std::optional<long long> QuotaInMessage(std::string_view message) {
  constexpr std::string_view kMarker = "remaining for today:";
  const std::string lower = Lower(message);
  std::size_t at = lower.find(kMarker);
  if (at == std::string::npos) return std::nullopt;
  at += kMarker.size();
  while (at < message.size() && message[at] == ' ') ++at;
  std::size_t end = at;
  while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
  return WholeNumber(message.substr(at, end - at));
}

}  // namespace corvanel::submit
