#include "submit/IndexNow.h"

#include <array>
#include <cctype>
#include <random>

#include "json/QuoteJsonString.h"
#include "submit/UrlList.h"
#include "submit/Endpoint.h"
#include "text/Codepage.h"
#include "web/WebRequest.h"

namespace corvanel::submit {
namespace {

constexpr std::size_t kMinKeyLength = 8;
constexpr std::size_t kMaxKeyLength = 128;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "scheme://" and what follows up to the path: the authority; empty when the
// address is no http(s) address.
struct Origin {
  std::string scheme;     // "https://"
  std::string authority;  // "user@www.example.com:8080"
};

Origin OriginOf(std::string_view address) {
  const std::string lower = Lower(address.substr(0, 8));
  for (std::string_view scheme : {"http://", "https://"}) {
    if (lower.starts_with(scheme)) {
      const std::string_view rest = address.substr(scheme.size());
      return {std::string(scheme), std::string(rest.substr(0, rest.find_first_of("/?#")))};
    }
  }
  return {};
}

}  // namespace

bool IsValidIndexNowKey(std::string_view key) {
  if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) return false;
  for (const char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

std::string NewIndexNowKey() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string key;
  for (int i = 0; i < 32; ++i) key.push_back(kHex[random() & 0x0F]);
  return key;
}

std::string HostOf(std::string_view address) {
  const Origin origin = OriginOf(address);
  std::string_view authority = origin.authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A port follows the host, unless the host is a bracketed IPv6 address.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    authority = authority.substr(0, colon);
  }
  return Lower(authority);
}

std::string DefaultKeyLocation(std::string_view site, std::string_view key) {
  const Origin origin = OriginOf(site);
  if (HostOf(site).empty()) return {};
  std::string authority = origin.authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  return origin.scheme + Lower(authority) + "/" + std::string(key) + ".txt";
}

std::string IndexNowBody(std::string_view host, std::string_view key, std::string_view keyLocation,
                         const std::vector<std::string_view>& urls) {
  std::string body = "{\"host\":" + json::QuoteJsonString(host);
  body += ",\"key\":" + json::QuoteJsonString(key);
  body += ",\"keyLocation\":" + json::QuoteJsonString(keyLocation) + ",";
  AppendUrlList(urls, body);
  return body;
}

IndexNowVerdict VerdictOf(int status) {
  switch (status) {
    case 200:
    case 202:
      return IndexNowVerdict::kAccepted;
    case 400:
      return IndexNowVerdict::kBadRequest;
    case 403:
      return IndexNowVerdict::kKeyNotValid;
    case 422:
      return IndexNowVerdict::kNotThisHost;
    case 429:
      return IndexNowVerdict::kTooManyRequests;
    default:
      return status == 0 || (status >= 500 && status <= 599) ? IndexNowVerdict::kNoAnswer
                                                             : IndexNowVerdict::kOther;
  }
}

IndexNowAnswer SubmitIndexNow(const std::string& body, const IndexNowSettings& settings) {
  // The key is in the body: a redirect elsewhere would hand it over.
  web::WebRequestOptions request = EndpointRequest(settings.transport, settings.stopToken,
                                                   {.maxAnswerBytes = settings.maxAnswerBytes,
                                                    .timeLimitSeconds = settings.timeLimitSeconds,
                                                    .stopGrace = settings.stopGrace});
  request.bodyBytes = body;
  request.headers = "Content-Type: application/json; charset=utf-8";
  const web::WebResponse response = web::WebRequest(settings.endpoint, request);
  return IndexNowAnswer{.status = response.status, .failure = response.failure};
}

}  // namespace corvanel::submit
