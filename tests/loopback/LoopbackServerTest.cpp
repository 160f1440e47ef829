#include "loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "loopback/Sockets.h"
#include "text/Paths.h"

// The server is checked with a raw socket client, so what it records is
// compared with the exact bytes sent.
namespace corvanel::loopback {
namespace {

using std::chrono::milliseconds;

class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : m_socket(net::ConnectToLoopback(port)) {}
  ~RawClient() { net::Close(m_socket); }

  bool Connected() const { return m_socket != net::kNoSocket; }

  void Send(std::string_view bytes) {
    ASSERT_EQ(net::Send(m_socket, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }

  // Reads until `marker` has arrived `count` times, the peer closes or
  // nothing arrives for five seconds.
  std::string ReadUntil(std::string_view marker, int count = 1) {
    std::string received;
    auto occurrences = [&] {
      int found = 0;
      for (std::size_t at = received.find(marker); at != std::string::npos;
           at = received.find(marker, at + 1)) {
        ++found;
      }
      return found;
    };
    char chunk[4096];
    while (occurrences() < count) {
      const long got = ReceiveWithin(chunk, sizeof chunk);
      if (got <= 0) break;
      received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
  }

  // True when the peer closed the connection (as opposed to a read time-out).
  bool PeerClosed() {
    char byte;
    return ReceiveWithin(&byte, 1) == net::kEndOfStream;
  }

 private:
  // A time-out gives kFailed.
  long ReceiveWithin(char* buffer, std::size_t size) {
    if (net::WaitFor(m_socket, net::Direction::kRead, net::kNoSocket, std::chrono::seconds(5)) !=
        net::Waited::kReady) {
      return net::kFailed;
    }
    return net::Receive(m_socket, buffer, size);
  }

  net::Socket m_socket;
};

TEST(LoopbackServerTest, RecordsRequestsExactlyAndKeepsTheConnection) {
  LoopbackServer server;
  server.Route("/a",
               [](const RecordedRequest& request) { return Response::Ok("A:" + request.body); });
  RawClient client(server.Port());
  ASSERT_TRUE(client.Connected());

  client.Send(
      "POST /a?x=%41&y HTTP/1.1\r\nHost: h\r\nx-lower:  spaced \r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_NE(client.ReadUntil("A:abc").find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  client.Send(
      "PUT /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nxy\r\n1;ext=1\r\nz\r\n0\r\n\r\n");
  EXPECT_NE(client.ReadUntil("A:xyz").find("Content-Length: 5"), std::string::npos);

  ASSERT_TRUE(server.WaitForRequests(2, milliseconds(2000)));
  const auto requests = server.Requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/a?x=%41&y");
  EXPECT_EQ(requests[0].Path(), "/a");
  EXPECT_EQ(requests[0].Query(), "x=%41&y");
  EXPECT_EQ(requests[0].headerLines,
            (std::vector<std::string>{"Host: h", "x-lower:  spaced ", "Content-Length: 3"}));
  EXPECT_EQ(requests[0].Header("X-LOWER"), "spaced");
  EXPECT_EQ(requests[1].body, "xyz");
  EXPECT_EQ(requests[0].connection, 1);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(LoopbackServerTest, UnknownPathsGet404AndHeadGetsNoBody) {
  LoopbackServer server;
  RawClient client(server.Port());
  client.Send("GET /nowhere HTTP/1.1\r\n\r\n");
  EXPECT_NE(client.ReadUntil("not found").find("HTTP/1.1 404 Not Found"), std::string::npos);
  server.Route("/h", [](const RecordedRequest&) { return Response::Ok("body"); });
  client.Send("HEAD /h HTTP/1.1\r\n\r\nGET /h HTTP/1.1\r\n\r\n");
  const std::string both = client.ReadUntil("body");
  EXPECT_EQ(both.find("body"), both.rfind("body"));  // only the GET carries it
  EXPECT_NE(both.find("Content-Length: 4"), std::string::npos);
}

TEST(LoopbackServerTest, AbsoluteTargetsRouteByPath) {
  LoopbackServer server;
  server.Route("/p", [](const RecordedRequest&) { return Response::Ok("routed"); });
  RawClient client(server.Port());
  client.Send("GET http://elsewhere.invalid/p?q HTTP/1.1\r\nHost: elsewhere.invalid\r\n\r\n");
  EXPECT_NE(client.ReadUntil("routed").find("200"), std::string::npos);
}

TEST(LoopbackServerTest, CloseActionDropsTheConnectionWithoutAnswer) {
  LoopbackServer server;
  server.SetDefaultHandler([](const RecordedRequest&) { return Response::Close(); });
  RawClient client(server.Port());
  client.Send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.ReadUntil("HTTP/1.1"), "");
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(LoopbackServerTest, DelaysAddUp) {
  LoopbackServer server;
  server.SetResponseDelay(milliseconds(150));
  server.SetDefaultHandler([](const RecordedRequest&) {
    Response response = Response::Ok("late");
    response.delay = milliseconds(150);
    return response;
  });
  RawClient client(server.Port());
  const auto start = std::chrono::steady_clock::now();
  client.Send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_NE(client.ReadUntil("late").find("200"), std::string::npos);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
}

TEST(LoopbackServerTest, StopEndsStalledConnectionsAndCountsEachConnection) {
  auto server = std::make_unique<LoopbackServer>();
  server->SetDefaultHandler([](const RecordedRequest&) { return Response::Stall(); });
  RawClient first(server->Port());
  RawClient second(server->Port());
  first.Send("GET /1 HTTP/1.1\r\n\r\n");
  second.Send("GET /2 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(server->WaitForRequests(2, milliseconds(2000)));
  EXPECT_EQ(server->ConnectionCount(), 2);

  const auto start = std::chrono::steady_clock::now();
  server->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
  EXPECT_TRUE(first.PeerClosed());
  EXPECT_TRUE(second.PeerClosed());
  server.reset();  // a second stop in the destructor is harmless
}

TEST(LoopbackServerTest, ServesAFolderWithoutLeavingIt) {
  TempDir dir;
  dir.Write("site/index.html", "<a href=\"/x.html\">");
  dir.Write("secret.txt", "no");
  dir.Write(text::PathFromUtf8("site/\xE4\xB8\xAD.txt"), "zh");
  LoopbackServer server;
  server.SetDefaultHandler(ServeFolder(dir.Path() / "site"));
  RawClient client(server.Port());
  client.Send("GET / HTTP/1.1\r\n\r\n");
  const std::string index = client.ReadUntil("x.html");
  EXPECT_NE(index.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  client.Send("GET /%E4%B8%AD.txt HTTP/1.1\r\n\r\n");
  EXPECT_NE(client.ReadUntil("zh").find("200 OK"), std::string::npos);
  std::string absolute = "/";
  absolute += text::PathToUtf8(dir.Path() / "secret.txt");
  const std::vector<std::string> escapes = {"/%2E%2E/secret.txt", "/a/../../secret.txt", absolute};
  for (const std::string& escape : escapes) {
    client.Send("GET " + escape + " HTTP/1.1\r\n\r\n");
    EXPECT_NE(client.ReadUntil("not found").find("404"), std::string::npos) << escape;
  }
}

// The switches that shape a body, one row each: the generated body, the
// trickle, and the stop after N bytes, holding the connection or closing it.
struct BodySwitchCase {
  const char* name;
  Response response;
  std::string expectedBody;  // what arrives after the header block
  bool expectClose;          // the server closes the connection after it
};

Response Generated(std::uint64_t bytes, std::string pattern) {
  Response response;
  response.generatedBodyBytes = bytes;
  response.generatedPattern = std::move(pattern);
  return response;
}

std::vector<BodySwitchCase> BodySwitchCases() {
  std::vector<BodySwitchCase> cases;
  cases.push_back({"GeneratedRepeatsThePattern", Generated(7, "abc"), "abcabca", false});
  Response trickled = Response::Ok("0123456789");
  trickled.trickleBytes = 3;
  trickled.tricklePause = milliseconds(20);
  cases.push_back({"TrickledArrivesWhole", trickled, "0123456789", false});
  Response closed = Generated(100, "z");
  closed.closeAfterBodyBytes = 4;
  cases.push_back({"ClosedAfterFourBytes", closed, "zzzz", true});
  Response stalled = Response::Ok("abcdef");
  stalled.stallAfterBodyBytes = 2;
  cases.push_back({"StalledAfterTwoBytes", stalled, "ab", false});
  Response silent = Response::Ok("abcdef");
  silent.stallAfterBodyBytes = 0;
  cases.push_back({"HeadersThenSilence", silent, "", false});
  return cases;
}

class BodySwitchTest : public testing::TestWithParam<BodySwitchCase> {};

TEST_P(BodySwitchTest, SendsWhatTheSwitchesSay) {
  LoopbackServer server;
  const Response response = GetParam().response;
  server.SetDefaultHandler([response](const RecordedRequest&) { return response; });
  RawClient client(server.Port());
  client.Send("GET / HTTP/1.1\r\n\r\n");
  // A stalled server sends no more, so only the expected bytes are awaited.
  const std::string head = client.ReadUntil("\r\n\r\n");
  const std::size_t headEnd = head.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  const std::uint64_t announced =
      response.generatedBodyBytes > 0 ? response.generatedBodyBytes : response.body.size();
  EXPECT_NE(head.find("Content-Length: " + std::to_string(announced)), std::string::npos);
  std::string body = head.substr(headEnd + 4);
  if (body.size() < GetParam().expectedBody.size()) {
    body += client.ReadUntil(GetParam().expectedBody.substr(body.size()));
  }
  EXPECT_EQ(body, GetParam().expectedBody);
  if (GetParam().expectClose) {
    EXPECT_TRUE(client.PeerClosed());
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, BodySwitchTest, testing::ValuesIn(BodySwitchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the build has no TLS library an HTTPS server is refused with a
// message that says so, rather than served as plain HTTP.
TEST(LoopbackServerTest, HttpsIsServedOrRefusedSayingWhy) {
  if (LoopbackServer::HttpsAvailable()) {
    LoopbackServer server(Scheme::kHttps);
    EXPECT_EQ(server.Origin(), "https://127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_NE(ReadFileBytes(server.CaFile()).find("BEGIN CERTIFICATE"), std::string::npos);
    return;
  }
  try {
    LoopbackServer server(Scheme::kHttps);
    ADD_FAILURE() << "an HTTPS server started without a TLS library";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("HTTPS is not available"), std::string::npos)
        << error.what();
  }
}

TEST(TempDirTest, RemovesItsFolder) {
  std::filesystem::path path;
  {
    TempDir dir;
    path = dir.Path();
    const auto file = dir.Write("a/b.txt", "bytes");
    EXPECT_EQ(ReadFileBytes(file), "bytes");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace corvanel::loopback
