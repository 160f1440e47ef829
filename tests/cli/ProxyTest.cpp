#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "common/Tinyproxy.h"
#include "demo/StandInBing.h"
#include "demo/StandInIndexNow.h"
#include "text/Paths.h"

// The command line through a real proxy (tinyproxy on 127.0.0.1): --proxy,
// the environment's variables, the proxy's credentials kept secret, the
// sites of a configuration file.
namespace corvanel::cli {
namespace {

using cli_testing::CliTest;
using cli_testing::kToken;
using cli_testing::Lines;
using cli_testing::Outcome;
using loopback::RecordedRequest;
using loopback::Response;
using testing_fixtures::Tinyproxy;

class ProxyTest : public CliTest {
 protected:
  void SetUp() override {
    m_proxy = Tinyproxy::Start();
    ASSERT_NE(m_proxy, nullptr) << "tinyproxy did not start (scripts/install-deps.sh installs it)";
    m_site.Route("/",
                 [](const RecordedRequest&) { return Response::Ok("<a href=\"/a.html\">a</a>"); });
    m_site.Route("/a.html", [](const RecordedRequest&) { return Response::Ok("<p>a</p>"); });
    StandIn();
  }
  std::string Site() const { return m_site.Origin() + "/"; }
  Outcome PushSite(std::vector<std::string> more) {
    std::vector<std::string> args = {
        "push",    "--site", Site(), "--depth", "2", "--endpoint", m_standIn->Endpoint(),
        "--token", kToken};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
  // The requests the proxy's log names, one "METHOD target" each.
  bool ProxyTook(const std::string& request) const {
    return m_proxy->Log().find("): " + request) != std::string::npos;
  }

  std::unique_ptr<Tinyproxy> m_proxy;
  loopback::LoopbackServer m_site;
};

TEST_F(ProxyTest, ThePushAndItsCrawlGoThroughTheProxyThatIsNamed) {
  const Outcome outcome = PushSite({"--proxy", m_proxy->Url()});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_TRUE(ProxyTook("GET " + Site())) << m_proxy->Log();
  EXPECT_TRUE(ProxyTook("GET " + m_site.Url("/a.html")));
  EXPECT_TRUE(ProxyTook("POST " + m_standIn->Endpoint() + "?site=")) << m_proxy->Log();
  EXPECT_EQ(m_standIn->AcceptedUrls(), (std::vector<std::string>{m_site.Url("/a.html"), Site()}));

  // crawl takes it too.
  const std::size_t before = m_proxy->RequestCount();
  EXPECT_EQ(RunCli({"crawl", "--site", Site(), "--depth", "2", "--proxy", m_proxy->Url()}).code,
            kExitOk);
  EXPECT_EQ(m_proxy->RequestCount(), before + 2) << "the two pages";
}

TEST_F(ProxyTest, WithoutTheOptionTheVariablesChooseAndNoProxyBypasses) {
  m_variables["http_proxy"] = m_proxy->Url();
  EXPECT_EQ(PushSite({}).code, kExitOk);
  EXPECT_TRUE(ProxyTook("POST " + m_standIn->Endpoint() + "?site="));

  const std::size_t before = m_proxy->RequestCount();
  m_variables["no_proxy"] = "127.0.0.1";
  const Outcome bypassed = PushSite({});
  EXPECT_EQ(bypassed.code, kExitOk) << bypassed.err;
  EXPECT_EQ(m_proxy->RequestCount(), before) << "no request went through the proxy";
}

TEST_F(ProxyTest, TheProxysPasswordIsNeverShown) {
  const std::unique_ptr<Tinyproxy> guarded =
      Tinyproxy::Start({.user = "ann", .password = "s3cr3t"});
  ASSERT_NE(guarded, nullptr);
  const std::filesystem::path userFile = m_files.Write("proxy-user", "ann:s3cr3t\n");
  std::filesystem::permissions(userFile, std::filesystem::perms::owner_read);
  m_stdin.str("http://s.cn/a\n");
  const std::vector<std::string> push = {"push", "--site",     "http://s.cn/",        "--urls",
                                         "-",    "--endpoint", m_standIn->Endpoint(), "--token",
                                         kToken, "--proxy",    guarded->Url()};

  std::vector<std::string> withFile = push;
  withFile.insert(withFile.end(), {"--proxy-user-file", userFile.string()});
  const Outcome accepted = RunCli(withFile);
  EXPECT_EQ(accepted.code, kExitOk) << accepted.err;

  // Without credentials the proxy refuses (407).
  m_stdin.clear();
  m_stdin.str("http://s.cn/b\n");
  const Outcome refused = RunCli(push);
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_EQ(m_standIn->AcceptedUrls(), std::vector<std::string>{"http://s.cn/a"});

  // A wrong password in the address, and an address that is no proxy's.
  m_stdin.clear();
  m_stdin.str("http://s.cn/c\n");
  std::vector<std::string> wrong = push;
  wrong.back() = "http://ann:wr0ng-s3cr3t@127.0.0.1:" + std::to_string(guarded->Port());
  const Outcome wrongPassword = RunCli(wrong);
  EXPECT_EQ(wrongPassword.code, kExitFailed);
  wrong.back() = "ftp://ann:wr0ng-s3cr3t@127.0.0.1:21";
  const Outcome notAProxy = RunCli(wrong);
  EXPECT_EQ(notAProxy.code, kExitUsage);
  EXPECT_EQ(notAProxy.err,
            "corvanel-cli push: --proxy: give the proxy as http://, https://, socks4://, "
            "socks5:// or socks5h:// followed by its host and port\n");

  for (const Outcome* outcome : {&accepted, &refused, &wrongPassword, &notAProxy}) {
    EXPECT_EQ(outcome->out.find("s3cr3t"), std::string::npos) << outcome->out;
    EXPECT_EQ(outcome->err.find("s3cr3t"), std::string::npos) << outcome->err;
  }
}

// A proxy that wants a user and password (tinyproxy answers 407 and drops a
// POST's connection before its body) is named as the reason, with what to
// check, for the crawl and for every target, and is not retried as silence.
TEST_F(ProxyTest, AProxysRefusalIsSaidAsSuchWithWhatToCheck) {
  const std::unique_ptr<Tinyproxy> guarded =
      Tinyproxy::Start({.user = "ann", .password = "s3cr3t"});
  ASSERT_NE(guarded, nullptr);
  auto indexNow = std::move(demo::StandInIndexNow::Start({.key = "k3y-0123456789"}).Value());
  auto bing = std::move(demo::StandInBing::Start({.key = "b1ng-k3y"}).Value());
  const std::string check =
      "check --proxy-user-file and the proxy's address (--proxy, or the variables http_proxy, "
      "https_proxy and all_proxy)";

  const Outcome crawled = PushSite({"--proxy", guarded->Url()});
  EXPECT_EQ(crawled.code, kExitFailed);
  EXPECT_EQ(crawled.err, "corvanel-cli push: the crawl failed: the start page " + Site() +
                             " gave no page (the proxy refused it with HTTP 407: the proxy wants "
                             "a user and password, or does not take the ones it was given); "
                             "nothing is pushed; " +
                             check + "\n");

  const Outcome sitemap = RunCli({"push", "--site", Site(), "--sitemap", m_site.Url("/sitemap.xml"),
                                  "--token", kToken, "--proxy", guarded->Url()});
  EXPECT_EQ(sitemap.code, kExitUsage);
  EXPECT_EQ(sitemap.err, "corvanel-cli push: --sitemap: " + m_site.Url("/sitemap.xml") +
                             ": the proxy refused it with HTTP 407: the proxy wants a user and "
                             "password, or does not take the ones it was given\n");

  m_stdin.str("http://s.cn/a\nhttp://s.cn/b\n");
  const Outcome pushed =
      RunCli({"push", "--site", "http://s.cn/", "--urls", "-", "--endpoint", m_standIn->Endpoint(),
              "--token", kToken, "--indexnow-key", "k3y-0123456789", "--indexnow-endpoint",
              indexNow->Endpoint(), "--bing-key", "b1ng-k3y", "--bing-endpoint", bing->Endpoint(),
              "--proxy", guarded->Url()});
  EXPECT_EQ(pushed.code, kExitFailed);
  const std::string refused =
      "代理服务器拒绝了请求(HTTP 407)：它要求用户名和密码，或不接受所给的，"
      "请检查代理的地址和用户名、密码";
  for (const std::string& entry :
       {refused, std::string("代理服务器拒绝了请求，其余1条未推送"), "IndexNow：" + refused,
        "Bing：" + refused, std::string("Bing：代理服务器拒绝了请求，其余2条未推送")}) {
    EXPECT_NE(pushed.out.find("\t" + entry + "\n"), std::string::npos) << entry << pushed.out;
  }
  EXPECT_EQ(pushed.out.find("重试"), std::string::npos) << "a refusal is not retried";
  const std::string stopped =
      "sending stopped: the proxy refused the requests (HTTP 407): it wants "
      "a user and password, or does not take the ones it was given; " +
      check;
  const std::vector<std::string> err = Lines(pushed.err);
  EXPECT_EQ(err, (std::vector<std::string>{
                     "found 2, sent 1, accepted 0, already done today 0, failed 1, not sent 1, "
                     "quota left unknown",
                     "last failure: HTTP 407 from the proxy", stopped,
                     "IndexNow: sent 2 in 1 request, accepted 0, already done today 0, failed 2",
                     "IndexNow last failure: HTTP 407 from the proxy", "IndexNow " + stopped,
                     "Bing: sent 0 in 0 requests, accepted 0, already done today 0, failed 0, "
                     "not sent 2, quota left unknown",
                     "Bing " + stopped}));
  EXPECT_EQ(m_standIn->RequestCount(), 0u);
  EXPECT_EQ(indexNow->RequestCount(), 0u);
  EXPECT_EQ(bing->RequestCount(), 0u);
}

// A proxy that cannot be reached leaves every request without an answer:
// the crawl and the summary say to check it, not only that nothing answered.
TEST_F(ProxyTest, AProxyThatCannotBeReachedIsNamedAsWhatToCheck) {
  std::string closed;
  {
    const loopback::LoopbackServer gone;
    closed = gone.Origin();
  }
  const std::string check =
      "requests go through a proxy (--proxy, or the variables http_proxy, https_proxy and "
      "all_proxy, unless no_proxy names the host): check that it can be reached";
  const Outcome crawled = PushSite({"--proxy", closed});
  EXPECT_EQ(crawled.code, kExitFailed);
  EXPECT_TRUE(Lines(crawled.err).back().ends_with("; nothing is pushed; " + check)) << crawled.err;

  m_stdin.str("http://s.cn/a\n");
  m_variables["http_proxy"] = closed;
  const Outcome pushed = RunCli({"push", "--site", "http://s.cn/", "--urls", "-", "--endpoint",
                                 m_standIn->Endpoint(), "--token", kToken});
  EXPECT_EQ(pushed.code, kExitFailed);
  EXPECT_EQ(Lines(pushed.err).back(),
            "sending stopped: the interface did not answer 3 requests in a row; " + check);
  EXPECT_EQ(m_standIn->RequestCount(), 0u);

  // Without a proxy, silence is the interface's alone.
  m_variables.erase("http_proxy");
  m_stdin.clear();
  m_stdin.str("http://s.cn/a\n");
  const Outcome straight = RunCli({"push", "--site", "http://s.cn/", "--urls", "-", "--endpoint",
                                   closed + "/urls", "--token", kToken});
  EXPECT_EQ(Lines(straight.err).back(),
            "sending stopped: the interface did not answer 3 requests in a row");
}

// Each site of a configuration file is pushed as push would push it: through
// the proxy its table names (the user from a file) or, naming none, the one
// the environment names; to every target it names, with their options.
TEST_F(ProxyTest, EachSiteOfARunTakesItsProxyAndItsTargetsOptions) {
  const std::unique_ptr<Tinyproxy> guarded =
      Tinyproxy::Start({.user = "ann", .password = "s3cr3t"});
  ASSERT_NE(guarded, nullptr);
  auto indexNow = std::move(demo::StandInIndexNow::Start({.key = "k3y-0123456789"}).Value());
  auto bing = std::move(demo::StandInBing::Start({.key = "b1ng-k3y"}).Value());
  const auto private_file = [this](const char* name, const std::string& bytes) {
    const std::filesystem::path file = m_files.Write(name, bytes);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    return text::PathToUtf8(file);
  };
  const std::string a = m_site.Url("/a.html"), b = m_site.Url("/b.html");
  m_files.Write("logs/shop/.keep", "");
  m_files.Write("logs/blog/.keep", "");
  const std::string folder = text::PathToUtf8(m_files.Path());
  const std::string toml =
      "[sites.shop]\nsite = \"" + Site() + "\"\nurls = \"" +
      private_file("shop.txt", a + "\n" + b) + "\"\nlog_dir = \"" + folder +
      "/logs/shop\"\nproxy = \"" + guarded->Url() + "\"\nproxy_user_file = \"" +
      private_file("proxy-user", "ann:s3cr3t\n") +
      "\"\n[sites.shop.targets.interface]\ntoken_file = \"" + private_file("token", kToken) +
      "\"\nendpoint = \"" + m_standIn->Endpoint() +
      "\"\nbatch = 2\nfast = 1\n"
      "[sites.shop.targets.indexnow]\nkey_file = \"" +
      private_file("indexnow-key", "k3y-0123456789") + "\"\nendpoint = \"" + indexNow->Endpoint() +
      "\"\n[sites.shop.targets.bing]\nkey_file = \"" + private_file("bing-key", "b1ng-k3y") +
      "\"\nendpoint = \"" + bing->Endpoint() +
      "\"\n\n[sites.blog]\nsite = \"http://blog.example/\"\nurls = \"" +
      private_file("blog.txt", "http://blog.example/1.html\n") + "\"\nlog_dir = \"" + folder +
      "/logs/blog\"\n[sites.blog.targets.interface]\ntoken_env = \"BLOG_TOKEN\"\nendpoint = \"" +
      m_standIn->Endpoint() + "\"\n";
  const std::string config = private_file("sites.toml", toml);
  m_variables["BLOG_TOKEN"] = kToken;
  m_variables["http_proxy"] = m_proxy->Url();

  const Outcome outcome = RunCli({"run", "--config", config});

  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  // shop through its own proxy, to all four targets, in batches of two.
  const auto guardedTook = [&](const std::string& request) {
    return guarded->Log().find("): " + request) != std::string::npos;
  };
  EXPECT_TRUE(guardedTook("POST " + m_standIn->Endpoint() + "?site=" + Site() + "&token="))
      << guarded->Log();
  EXPECT_TRUE(guardedTook("POST " + indexNow->Endpoint())) << guarded->Log();
  EXPECT_TRUE(guardedTook("POST " + bing->Endpoint() + "SubmitUrlbatch")) << guarded->Log();
  EXPECT_EQ(m_standIn->AcceptedFastUrls(), std::vector<std::string>{a});
  EXPECT_EQ(indexNow->AcceptedUrls(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(bing->AcceptedUrls(), (std::vector<std::string>{a, b}));
  std::vector<std::string> shopBodies;
  for (const RecordedRequest& request : m_standIn->Requests()) {
    if (request.QueryValue("site") == Site()) shopBodies.push_back(request.body);
  }
  EXPECT_EQ(shopBodies, (std::vector<std::string>{a + "\n" + b, a}));
  // blog through the environment's.
  std::vector<std::string> accepted = m_standIn->AcceptedUrls();
  std::sort(accepted.begin(), accepted.end());
  EXPECT_EQ(accepted, (std::vector<std::string>{a, b, "http://blog.example/1.html"}));
  EXPECT_TRUE(ProxyTook("POST " + m_standIn->Endpoint() + "?site=http://blog.example/&token="))
      << m_proxy->Log();
  EXPECT_EQ(outcome.err.find("s3cr3t"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace corvanel::cli
