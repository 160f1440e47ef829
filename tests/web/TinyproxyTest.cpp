#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/LoopbackHttps.h"
#include "common/Tinyproxy.h"
#include "loopback/LoopbackServer.h"
#include "web/Proxy.h"
#include "web/WebRequest.h"

// Requests through a real proxy: tinyproxy, started on 127.0.0.1.
namespace corvanel::web {
namespace {

using loopback::LoopbackServer;
using loopback::RecordedRequest;
using loopback::Response;
using loopback::Scheme;
using testing_fixtures::Tinyproxy;

class TinyproxyTest : public testing::Test {
 protected:
  void SetUp() override {
    m_proxy = Tinyproxy::Start();
    ASSERT_NE(m_proxy, nullptr) << "tinyproxy did not start (scripts/install-deps.sh installs it)";
    m_server.Route("/page", [](const RecordedRequest&) { return Response::Ok("through"); });
  }
  // Whether the proxy's log has the request for this target.
  bool ProxyTook(std::string_view target) const {
    return m_proxy->Log().find("Request (file descriptor") != std::string::npos &&
           m_proxy->Log().find(std::string(target)) != std::string::npos;
  }

  std::unique_ptr<Tinyproxy> m_proxy;
  LoopbackServer m_server;
};

TEST_F(TinyproxyTest, AnHttpRequestGoesThroughTheProxy) {
  const WebResponse response =
      WebRequest(m_server.Url("/page"), {.transport = {.proxy = OneProxy(m_proxy->Url())}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "through");
  EXPECT_TRUE(ProxyTook("GET " + m_server.Url("/page"))) << m_proxy->Log();
  EXPECT_EQ(m_server.RequestCount(), 1u);
}

TEST_F(TinyproxyTest, AnHttpsRequestIsTunnelled) {
  CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS();
  LoopbackServer secure(Scheme::kHttps);
  secure.Route("/page", [](const RecordedRequest&) { return Response::Ok("tunnelled"); });
  ProxySettings proxy;
  proxy.forHttps = m_proxy->Url();
  const WebResponse response = WebRequest(
      secure.Url("/page"), {.transport = {.extraCaFile = secure.CaFile(), .proxy = proxy}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "tunnelled");
  const std::string authority = secure.Origin().substr(secure.Origin().find("://") + 3);
  EXPECT_TRUE(ProxyTook("CONNECT " + authority)) << m_proxy->Log();
}

TEST_F(TinyproxyTest, TheEnvironmentsVariablesChooseItAndNoProxyBypassesIt) {
  std::map<std::string, std::string> variables = {{"http_proxy", m_proxy->Url()}};
  const auto lookup = [&variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(
      WebRequest(m_server.Url("/page"), {.transport = {.proxy = ProxyFromEnvironment(lookup)}})
          .status,
      200);
  EXPECT_TRUE(ProxyTook("GET " + m_server.Url("/page")));

  const std::size_t before = m_proxy->RequestCount();
  variables["no_proxy"] = "127.0.0.1";
  const WebResponse bypassed = WebRequest(m_server.Url("/page?again"),
                                          {.transport = {.proxy = ProxyFromEnvironment(lookup)}});
  EXPECT_EQ(bypassed.status, 200);
  EXPECT_EQ(m_proxy->RequestCount(), before) << "no_proxy reaches the host straight";
  EXPECT_EQ(m_server.RequestCount(), 2u);
}

TEST_F(TinyproxyTest, AProxyThatAsksForCredentialsGetsThem) {
  const std::unique_ptr<Tinyproxy> guarded =
      Tinyproxy::Start({.user = "ann", .password = "s3cr3t"});
  ASSERT_NE(guarded, nullptr);
  const auto through = [&](ProxySettings proxy) {
    return WebRequest(m_server.Url("/page"), {.transport = {.proxy = std::move(proxy)}}).status;
  };
  EXPECT_EQ(through(OneProxy(guarded->Url())), 407);
  ProxySettings named = OneProxy(guarded->Url());
  named.user = "ann";
  named.password = "s3cr3t";
  EXPECT_EQ(through(named), 200);
  // Or in the proxy's address, as curl takes it.
  EXPECT_EQ(through(OneProxy("http://ann:s3cr3t@127.0.0.1:" + std::to_string(guarded->Port()))),
            200);
  EXPECT_EQ(m_server.RequestCount(), 2u);
}

// A proxy that wants a user and password answers 407, however it ends the
// connection after: tinyproxy drops it before a POST's body, and refuses an
// https request's tunnel. Either way the answer is 407, not "no answer".
TEST_F(TinyproxyTest, AProxysRefusalIsItsAnswerWhateverItDoesAfter) {
  const std::unique_ptr<Tinyproxy> guarded =
      Tinyproxy::Start({.user = "ann", .password = "s3cr3t"});
  ASSERT_NE(guarded, nullptr);
  const WebResponse post =
      WebRequest(m_server.Url("/page"), {.method = Method::kPost,
                                         .body = "http://s.cn/a",
                                         .transport = {.proxy = OneProxy(guarded->Url())}});
  EXPECT_EQ(post.status, kProxyAuthenticationRequired);
  EXPECT_EQ(post.failure, RequestFailure::kNone);
  EXPECT_EQ(m_server.RequestCount(), 0u);

  CORVANEL_SKIP_WITHOUT_LOOPBACK_HTTPS();
  LoopbackServer secure(Scheme::kHttps);
  secure.Route("/page", [](const RecordedRequest&) { return Response::Ok("tunnelled"); });
  const WebResponse tunnel = WebRequest(
      secure.Url("/page"),
      {.transport = {.extraCaFile = secure.CaFile(), .proxy = OneProxy(guarded->Url())}});
  EXPECT_EQ(tunnel.status, kProxyAuthenticationRequired);
  EXPECT_EQ(tunnel.failure, RequestFailure::kNone);
  EXPECT_EQ(secure.RequestCount(), 0u);
}

}  // namespace
}  // namespace corvanel::web
