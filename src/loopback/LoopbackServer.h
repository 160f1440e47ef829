#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback/Sockets.h"
#include "loopback/TempDir.h"

// An in-process HTTP/1.1 server on 127.0.0.1 for the demo, tests and benchmarks: it
// records every request exactly as it arrived and answers from handlers that
// can delay, stall or drop the connection on command.
namespace corvanel::loopback {

class TlsServer;

enum class Scheme { kHttp, kHttps };

// One request as it arrived on the wire.
struct RecordedRequest {
  std::string method;
  std::string target;   // the raw request target: path and query (absolute form through a proxy)
  std::string version;  // "HTTP/1.1"
  std::vector<std::string> headerLines;  // in order and spelling, without the line break
  std::string body;                      // decoded from Content-Length or chunked framing
  int connection = 0;                    // 1-based number of the connection it arrived on

  // The target's path (without query; scheme and host removed from an absolute form).
  std::string Path() const;
  // The text after the first "?" of the target; empty without one.
  std::string Query() const;
  // The value of the first header line whose name equals `name` ignoring ASCII
  // case, with the blanks around it removed; nullopt when there is none.
  std::optional<std::string> Header(std::string_view name) const;
  // The percent-decoded value of the query's first "name=value" pair with this
  // name ("" for a bare "name"); nullopt when the query has none.
  std::optional<std::string> QueryValue(std::string_view name) const;
};

// What a handler answers.
struct Response {
  enum class Action {
    kAnswer,  // send status, header lines and body
    kStall,   // never answer; the connection ends when the client gives up or the server stops
    kClose,   // close the connection without answering
    kRaw      // send `raw` byte for byte, then close the connection
  };

  int status = 200;
  std::string reason;  // empty: the standard phrase of the status
  // "Name: value" lines sent in this order (several Set-Cookie lines are fine).
  // "Content-Length" is added when neither it nor "Transfer-Encoding" is present;
  // "Connection: close" here closes the connection after the answer.
  std::vector<std::string> headerLines;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering (added to the server's own delay)
  // The body is sent in this many pieces with a pause before each later piece.
  int bodyPieces = 1;
  std::chrono::milliseconds piecePause{0};
  // A body made while it is sent, for sizes too large to hold in memory:
  // this many bytes of `generatedPattern` repeated, announced in
  // Content-Length. Used instead of `body` when not 0.
  std::uint64_t generatedBodyBytes = 0;
  std::string generatedPattern = "x";
  // Trickling: the body goes out `trickleBytes` at a time with `tricklePause`
  // before each later piece (instead of `bodyPieces`).
  std::size_t trickleBytes = 0;
  std::chrono::milliseconds tricklePause{0};
  // After this many bytes of the body (0: right after the header block) the
  // server stops sending and either holds the connection open, silent, until
  // the client leaves, or closes it.
  std::optional<std::uint64_t> stallAfterBodyBytes;
  std::optional<std::uint64_t> closeAfterBodyBytes;
  Action action = Action::kAnswer;
  std::string raw;

  static Response Ok(std::string body, std::string contentType = "text/html; charset=utf-8");
  static Response WithStatus(int status, std::string body = {});
  static Response Redirect(int status, std::string location);
  static Response Stall();
  static Response Close();
  static Response Raw(std::string bytes);
};

// Handlers run on the connection threads, possibly several at once.
using Handler = std::function<Response(const RecordedRequest&)>;

// A handler that serves the files below `root` by request path, %XX escapes
// decoded and the query ignored ("/" and "/dir/" serve "index.html"); 404 for
// a missing file or a path that holds "..".
Handler ServeFolder(std::filesystem::path root);

class LoopbackServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks. For kHttps a certificate
  // authority and a certificate for 127.0.0.1 and localhost are made on the
  // spot; CaFile() names the authority's PEM file that a client can trust.
  // Throws std::runtime_error when the server cannot start, and for kHttps
  // where HttpsAvailable() is false.
  explicit LoopbackServer(Scheme scheme = Scheme::kHttp);
  ~LoopbackServer();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Whether this build serves HTTPS. It needs OpenSSL, which the Windows
  // build has not: there the server is HTTP only.
  static bool HttpsAvailable();

  // Answers requests whose Path() is exactly `path`.
  void Route(std::string path, Handler handler);
  // Answers every other request; until set, such requests get 404.
  void SetDefaultHandler(Handler handler);
  // Extra wait before every answer.
  void SetResponseDelay(std::chrono::milliseconds delay);

  std::uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string Origin() const;
  // Origin() followed by `pathAndQuery`, which starts with "/".
  std::string Url(std::string_view pathAndQuery) const;
  // The authority's PEM file; empty for plain HTTP.
  const std::filesystem::path& CaFile() const { return m_caFile; }

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  // Waits until at least `count` requests arrived; false on time-out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Connections accepted so far (a reused connection counts once).
  int ConnectionCount() const;

  // Stops listening, ends every connection (stalled ones too) and joins the
  // threads. Called by the destructor; safe to call twice.
  void Stop();

 private:
  struct Connection;

  void AcceptLoop();
  void Serve(Connection& connection);
  Response Answer(const RecordedRequest& request);
  bool WaitUnlessStopped(std::chrono::milliseconds delay);
  void Record(RecordedRequest request);
  void ReapFinished();

  Scheme m_scheme;
  TempDir m_dir;
  std::filesystem::path m_caFile;
  std::unique_ptr<TlsServer> m_tls;
  std::unique_ptr<net::WakeChannel> m_wake;
  net::Socket m_listener = net::kNoSocket;
  std::uint16_t m_port = 0;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_stopping = false;
  std::map<std::string, Handler> m_routes;
  Handler m_defaultHandler;
  std::chrono::milliseconds m_responseDelay{0};
  std::vector<RecordedRequest> m_requests;
  int m_connectionCount = 0;
  std::vector<std::shared_ptr<Connection>> m_connections;

  std::thread m_acceptThread;
};

}  // namespace corvanel::loopback
