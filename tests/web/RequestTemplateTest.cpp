#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/RequestForm.h"

namespace corvanel::web {
namespace {

struct OptionsCase {
  const char* name;
  WebRequestOptions options;
};

std::vector<OptionsCase> OptionSets() {
  return {
      {"Default", {}},
      {"CrawlerLike",
       {.headers = "user-agent: Mozilla/5.0 (crawler)",
        .transport = {.limits = {.maxBodyBytes = 1000, .overflow = BodyOverflow::kTruncate}}}},
      {"NotCompleted", {.headers = "x-one: 1\r\nx-two: 2", .completeHeaders = false}},
      {"NotNormalised", {.headers = "x-lower: v", .normaliseHeaderNames = false}},
      {"OwnReferer", {.headers = "Referer: http://fixed.example/"}},
      // "Referer :" is not the check text, so the default line comes too and
      // its value lands in the first line's place.
      {"SpacedRefererLine", {.headers = "Referer : http://spaced.example/\r\nX-After: 1"}},
      {"PostThroughProxy",
       {.method = Method::kPost,
        .body = "k=v&w=\xC4\xE3",
        .cookies = text::Text("Cookie: a=1; b=2"),
        .headers = "Connection: keep-alive\r\nX-Post: yes",
        .noRedirect = true,
        .proxy = "127.0.0.1:3128",
        .timeoutSeconds = -1,
        .proxyUser = "user",
        .proxyPassword = "secret"}},
      {"SingleLine", {.headers = "X-Only: one line", .completeHeaders = false}},
  };
}

// Addresses the template serves and addresses it must leave to the full preparation.
const std::vector<std::string> kAddresses = {
    "http://127.0.0.1:8080/p1.html",
    "http://www.example.com/a b?c=d",
    " http://lead.example/",
    "http://trail.example/ ",
    "",
    "http://x.example/?q=Accept-Language:zh",
    "http://x.example/user-agent:",
    "http://x.example/\xC4\xE3",
    "http://x.example/\t",
    "http://x.example/\xA1\xA1",
    "http://template.invalid/a1",
    "http://x.example/\x7F",
    "http://x.example/Referer:",
};

TEST(RequestTemplateTest, EveryAddressIsPreparedAsInFull) {
  for (const OptionsCase& set : OptionSets()) {
    const RequestTemplate prepared(set.options);
    for (const std::string& url : kAddresses) {
      SCOPED_TRACE(std::string(set.name) + " " + url);
      SessionSettings fullSettings;
      PreparedRequest full;
      WebResponse fullResponse;
      fullResponse.cookies = set.options.cookies;
      PrepareRequest(url, set.options, fullSettings, full, fullResponse);

      SessionSettings settings;
      PreparedRequest quick;
      WebResponse response;
      response.cookies = set.options.cookies;
      prepared.Prepare(url, settings, quick, response);

      EXPECT_EQ(quick.wire.method, full.wire.method);
      EXPECT_EQ(quick.wire.url, full.wire.url);
      ASSERT_EQ(quick.wire.headers.size(), full.wire.headers.size());
      for (std::size_t i = 0; i < full.wire.headers.size(); ++i) {
        EXPECT_EQ(quick.wire.headers[i].name, full.wire.headers[i].name);
        EXPECT_EQ(quick.wire.headers[i].value, full.wire.headers[i].value);
      }
      EXPECT_EQ(quick.wire.body, full.wire.body);
      EXPECT_EQ(quick.wire.proxyAuthorization, full.wire.proxyAuthorization);
      EXPECT_EQ(quick.wire.limits.maxBodyBytes, full.wire.limits.maxBodyBytes);
      EXPECT_EQ(response.headers, fullResponse.headers);
      EXPECT_EQ(response.cookies, fullResponse.cookies);
      EXPECT_EQ(settings.proxy, fullSettings.proxy);
      EXPECT_EQ(settings.followRedirects, fullSettings.followRedirects);
      EXPECT_EQ(settings.timeouts.has_value(), fullSettings.timeouts.has_value());
      if (settings.timeouts && fullSettings.timeouts) {
        EXPECT_EQ(settings.timeouts->receiveMs, fullSettings.timeouts->receiveMs);
      }
      EXPECT_EQ(settings.credentials.has_value(), fullSettings.credentials.has_value());
    }
  }
}

}  // namespace
}  // namespace corvanel::web
