#include "loopback/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "loopback/Certificates.h"

namespace corvanel::loopback {
namespace {

constexpr std::size_t kMaxHeadBytes = 1 << 20;
constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

bool ContainsIgnoreCase(std::string_view text, std::string_view sought) {
  if (sought.size() > text.size()) return false;
  for (std::size_t i = 0; i + sought.size() <= text.size(); ++i) {
    if (EqualsIgnoreCase(text.substr(i, sought.size()), sought)) return true;
  }
  return false;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Value of the first line "name: value" among `lines` whose name matches.
std::optional<std::string> FindHeader(const std::vector<std::string>& lines,
                                      std::string_view name) {
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (EqualsIgnoreCase(TrimBlanks(std::string_view(line).substr(0, colon)), name)) {
      return std::string(TrimBlanks(std::string_view(line).substr(colon + 1)));
    }
  }
  return std::nullopt;
}

std::string_view StandardReason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

bool StatusHasNoBody(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

std::string ContentTypeFor(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".html" || extension == ".htm") return "text/html; charset=utf-8";
  if (extension == ".txt") return "text/plain; charset=utf-8";
  if (extension == ".css") return "text/css";
  if (extension == ".js") return "application/javascript";
  if (extension == ".json") return "application/json";
  if (extension == ".png") return "image/png";
  if (extension == ".jpg") return "image/jpeg";
  return "application/octet-stream";
}

struct SslCtxFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// %XX escapes decoded; a malformed escape stays as it is.
std::string PercentDecoded(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// RecordedRequest and Response

std::string RecordedRequest::Path() const {
  std::string_view path = target;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (path.substr(0, scheme.size()) == scheme) {
      const std::size_t slash = path.find('/', scheme.size());
      path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
      break;
    }
  }
  return std::string(path.substr(0, path.find('?')));
}

std::string RecordedRequest::Query() const {
  const std::size_t question = target.find('?');
  return question == std::string::npos ? std::string() : target.substr(question + 1);
}

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  return FindHeader(headerLines, name);
}

std::optional<std::string> RecordedRequest::QueryValue(std::string_view name) const {
  const std::string query = Query();
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return equals == std::string_view::npos ? std::string()
                                              : PercentDecoded(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

Response Response::Ok(std::string body, std::string contentType) {
  Response response;
  response.headerLines.push_back("Content-Type: " + contentType);
  response.body = std::move(body);
  return response;
}

Response Response::WithStatus(int status, std::string body) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

Response Response::Redirect(int status, std::string location) {
  Response response;
  response.status = status;
  response.headerLines.push_back("Location: " + location);
  return response;
}

Response Response::Stall() {
  Response response;
  response.action = Action::kStall;
  return response;
}

Response Response::Close() {
  Response response;
  response.action = Action::kClose;
  return response;
}

Response Response::Raw(std::string bytes) {
  Response response;
  response.action = Action::kRaw;
  response.raw = std::move(bytes);
  return response;
}

Handler ServeFolder(std::filesystem::path root) {
  return [root = std::move(root)](const RecordedRequest& request) {
    std::string path = PercentDecoded(request.Path());
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
      return Response::WithStatus(404, "not found");
    }
    if (path.back() == '/') path += "index.html";
    // Only files below the root: "//etc/x" or "/a/../../x" must not reach out
    // of it, since joining an absolute path would replace the root.
    const std::filesystem::path relative =
        std::filesystem::path(path).relative_path().lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
      return Response::WithStatus(404, "not found");
    }
    const std::filesystem::path file = root / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
      return Response::WithStatus(404, "not found");
    return Response::Ok(ReadFileBytes(file), ContentTypeFor(file));
  };
}

// ---------------------------------------------------------------------------
// Connections

struct LoopbackServer::Tls {
  std::unique_ptr<SSL_CTX, SslCtxFree> context;
};

struct LoopbackServer::Connection {
  int fd = -1;  // guarded by the server's mutex once the thread runs
  SSL* ssl = nullptr;
  int number = 0;
  std::string buffer;  // received, not yet consumed
  std::thread thread;
  std::atomic<bool> done{false};

  // Appends what arrives next to `buffer`; false at the end of the stream.
  bool ReadMore() {
    char chunk[16384];
    long got;
    if (ssl != nullptr) {
      got = SSL_read(ssl, chunk, sizeof chunk);
    } else {
      do {
        got = recv(fd, chunk, sizeof chunk, 0);
      } while (got < 0 && errno == EINTR);
    }
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      long sent;
      if (ssl != nullptr) {
        sent = SSL_write(ssl, bytes.data(),
                         static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
      } else {
        do {
          sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
      }
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // One line ending in "\r\n" (returned without it); false at the end of the stream.
  bool ReadLine(std::string& line) {
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeadBytes || !ReadMore()) return false;
    }
    line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return true;
  }

  bool ReadExact(std::size_t count, std::string& out) {
    while (buffer.size() < count) {
      if (!ReadMore()) return false;
    }
    out.append(buffer, 0, count);
    buffer.erase(0, count);
    return true;
  }

  bool ReadChunkedBody(std::string& body) {
    for (;;) {
      std::string sizeLine;
      if (!ReadLine(sizeLine)) return false;
      std::size_t size = 0;
      try {
        size = std::stoul(sizeLine.substr(0, sizeLine.find(';')), nullptr, 16);
      } catch (const std::exception&) {
        return false;
      }
      if (size == 0) break;
      if (body.size() + size > kMaxBodyBytes || !ReadExact(size, body)) return false;
      std::string end;
      if (!ReadLine(end) || !end.empty()) return false;
    }
    std::string trailer;
    do {
      if (!ReadLine(trailer)) return false;
    } while (!trailer.empty());
    return true;
  }

  // Waits, answering nothing, until the client leaves or `stopping` says so.
  void StallUntilGone(const std::function<bool()>& stopping) {
    while (!stopping()) {
      pollfd entry{fd, POLLIN, 0};
      const int ready = poll(&entry, 1, 50);
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      char peek;
      const long got = recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
      if (got > 0) {
        const std::size_t kept = buffer.size();
        if (!ReadMore()) return;  // more bytes from the client are ignored
        buffer.resize(kept);
      }
    }
  }
};

// ---------------------------------------------------------------------------
// LoopbackServer

LoopbackServer::LoopbackServer(Scheme scheme) : m_scheme(scheme) {
  // A client that hangs up while an answer is written must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);

  if (m_scheme == Scheme::kHttps) {
    const LoopbackCertificates certificates = MakeLoopbackCertificates();
    m_caFile = m_dir.Write("ca.pem", certificates.caCertificate);
    m_tls = std::make_unique<Tls>();
    m_tls->context.reset(SSL_CTX_new(TLS_server_method()));
    SSL_CTX* context = m_tls->context.get();
    if (context == nullptr) throw std::runtime_error("SSL_CTX_new failed");
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    const std::filesystem::path certificateFile =
        m_dir.Write("server.pem", certificates.serverCertificate);
    const std::filesystem::path keyFile = m_dir.Write("server.key", certificates.serverKey);
    if (SSL_CTX_use_certificate_file(context, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the test server certificate");
    }
  }

  if (pipe2(m_wakeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listenFd, SOMAXCONN) != 0 ||
      getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Route(std::string path, Handler handler) {
  std::lock_guard lock(m_mutex);
  m_routes[std::move(path)] = std::move(handler);
}

void LoopbackServer::SetDefaultHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_defaultHandler = std::move(handler);
}

void LoopbackServer::SetResponseDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(m_mutex);
  m_responseDelay = delay;
}

std::string LoopbackServer::Origin() const {
  return std::string(m_scheme == Scheme::kHttps ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(m_port);
}

std::string LoopbackServer::Url(std::string_view pathAndQuery) const {
  return Origin() + std::string(pathAndQuery);
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::size_t LoopbackServer::RequestCount() const {
  std::lock_guard lock(m_mutex);
  return m_requests.size();
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

int LoopbackServer::ConnectionCount() const {
  std::lock_guard lock(m_mutex);
  return m_connectionCount;
}

void LoopbackServer::Stop() {
  {
    std::lock_guard lock(m_mutex);
    if (m_listenFd < 0) return;
    m_stopping = true;
    // Wakes every read, write and handshake that waits on a client.
    for (const auto& connection : m_connections) {
      if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
    }
  }
  m_changed.notify_all();
  const char wake = 'x';
  [[maybe_unused]] const auto written = write(m_wakeFds[1], &wake, 1);
  if (m_acceptThread.joinable()) m_acceptThread.join();

  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(m_mutex);
    connections.swap(m_connections);
  }
  for (const auto& connection : connections) {
    if (connection->thread.joinable()) connection->thread.join();
  }
  close(m_listenFd);
  close(m_wakeFds[0]);
  close(m_wakeFds[1]);
  std::lock_guard lock(m_mutex);
  m_listenFd = -1;
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    pollfd entries[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (entries[1].revents != 0) return;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) {
        close(fd);
        return;
      }
      connection->number = ++m_connectionCount;
      m_connections.push_back(connection);
    }
    ReapFinished();
    connection->thread = std::thread([this, connection] {
      Serve(*connection);
      if (connection->ssl != nullptr) SSL_free(connection->ssl);
      {
        std::lock_guard lock(m_mutex);
        close(connection->fd);
        connection->fd = -1;
      }
      connection->done = true;
    });
  }
}

void LoopbackServer::ReapFinished() {
  std::vector<std::shared_ptr<Connection>> finished;
  {
    std::lock_guard lock(m_mutex);
    auto split = std::stable_partition(m_connections.begin(), m_connections.end(),
                                       [](const auto& c) { return !c->done; });
    finished.assign(split, m_connections.end());
    m_connections.erase(split, m_connections.end());
  }
  for (const auto& connection : finished) connection->thread.join();
}

void LoopbackServer::Record(RecordedRequest request) {
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
  }
  m_changed.notify_all();
}

Response LoopbackServer::Answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(m_mutex);
    auto route = m_routes.find(request.Path());
    handler = route != m_routes.end() ? route->second : m_defaultHandler;
  }
  return handler ? handler(request) : Response::WithStatus(404, "not found");
}

bool LoopbackServer::WaitUnlessStopped(std::chrono::milliseconds delay) {
  std::unique_lock lock(m_mutex);
  if (delay.count() > 0) m_changed.wait_for(lock, delay, [this] { return m_stopping; });
  return !m_stopping;
}

void LoopbackServer::Serve(Connection& connection) {
  if (m_tls) {
    connection.ssl = SSL_new(m_tls->context.get());
    if (connection.ssl == nullptr || SSL_set_fd(connection.ssl, connection.fd) != 1 ||
        SSL_accept(connection.ssl) != 1) {
      ERR_clear_error();
      return;
    }
  }

  for (;;) {
    std::string requestLine;
    if (!connection.ReadLine(requestLine)) return;
    RecordedRequest request;
    {
      const std::size_t first = requestLine.find(' ');
      const std::size_t second = requestLine.find(' ', first + 1);
      if (first == std::string::npos || second == std::string::npos) return;
      request.method = requestLine.substr(0, first);
      request.target = requestLine.substr(first + 1, second - first - 1);
      request.version = requestLine.substr(second + 1);
    }
    for (;;) {
      std::string line;
      if (!connection.ReadLine(line)) return;
      if (line.empty()) break;
      request.headerLines.push_back(std::move(line));
    }

    if (ContainsIgnoreCase(request.Header("Expect").value_or(""), "100-continue")) {
      if (!connection.WriteAll("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    if (ContainsIgnoreCase(request.Header("Transfer-Encoding").value_or(""), "chunked")) {
      if (!connection.ReadChunkedBody(request.body)) return;
    } else if (auto length = request.Header("Content-Length")) {
      std::size_t size = 0;
      try {
        size = std::stoul(*length);
      } catch (const std::exception&) {
        return;
      }
      if (size > kMaxBodyBytes || !connection.ReadExact(size, request.body)) return;
    }
    request.connection = connection.number;

    const bool clientCloses =
        ContainsIgnoreCase(request.Header("Connection").value_or(""), "close") ||
        (request.version == "HTTP/1.0" &&
         !ContainsIgnoreCase(request.Header("Connection").value_or(""), "keep-alive"));
    const bool isHead = request.method == "HEAD";
    Record(request);
    const Response response = Answer(request);

    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(m_mutex);
      delay = m_responseDelay + response.delay;
    }
    if (!WaitUnlessStopped(delay)) return;

    switch (response.action) {
      case Response::Action::kClose:
        return;
      case Response::Action::kStall:
        connection.StallUntilGone([this] {
          std::lock_guard lock(m_mutex);
          return m_stopping;
        });
        return;
      case Response::Action::kRaw:
        connection.WriteAll(response.raw);
        return;
      case Response::Action::kAnswer:
        break;
    }

    const bool noBody = StatusHasNoBody(response.status);
    const bool generated = response.generatedBodyBytes > 0;
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " +
        (response.reason.empty() ? std::string(StandardReason(response.status)) : response.reason) +
        "\r\n";
    for (const std::string& line : response.headerLines) head += line + "\r\n";
    if (!noBody && !FindHeader(response.headerLines, "Content-Length") &&
        !FindHeader(response.headerLines, "Transfer-Encoding")) {
      const std::uint64_t length = generated ? response.generatedBodyBytes : response.body.size();
      head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    head += "\r\n";
    if (!connection.WriteAll(head)) return;

    const std::uint64_t total =
        (isHead || noBody) ? 0 : (generated ? response.generatedBodyBytes : response.body.size());
    std::uint64_t end = total;
    if (response.stallAfterBodyBytes) end = std::min(end, *response.stallAfterBodyBytes);
    if (response.closeAfterBodyBytes) end = std::min(end, *response.closeAfterBodyBytes);
    std::uint64_t pieceSize = 0;
    std::chrono::milliseconds pause{0};
    if (response.trickleBytes > 0) {
      pieceSize = response.trickleBytes;
      pause = response.tricklePause;
    } else if (response.bodyPieces > 1) {
      const auto pieces = static_cast<std::uint64_t>(response.bodyPieces);
      pieceSize = (total + pieces - 1) / pieces;
      pause = response.piecePause;
    } else {
      pieceSize = generated ? std::uint64_t{1} << 16 : std::max<std::uint64_t>(total, 1);
    }
    const std::string& pattern =
        response.generatedPattern.empty() ? std::string("x") : response.generatedPattern;
    // Generated pieces are cut from a block of whole patterns twice a piece long.
    std::string block;
    if (generated) {
      const std::uint64_t span = std::min<std::uint64_t>(pieceSize, std::uint64_t{1} << 20);
      while (block.size() < 2 * span + pattern.size()) block += pattern;
    }
    for (std::uint64_t at = 0; at < end; at += pieceSize) {
      if (at != 0 && !WaitUnlessStopped(pause)) return;
      const std::uint64_t size = std::min(pieceSize, end - at);
      if (generated) {
        // Pieces of a trickle or a few pieces are small; a larger one goes out in steps.
        for (std::uint64_t done = 0; done < size;) {
          const std::uint64_t step = std::min<std::uint64_t>(size - done, std::uint64_t{1} << 20);
          const std::size_t offset = static_cast<std::size_t>((at + done) % pattern.size());
          if (!connection.WriteAll(std::string_view(block).substr(offset, step))) return;
          done += step;
        }
      } else if (!connection.WriteAll(std::string_view(response.body).substr(at, size))) {
        return;
      }
    }
    if (response.stallAfterBodyBytes && end == *response.stallAfterBodyBytes && end < total) {
      connection.StallUntilGone([this] {
        std::lock_guard lock(m_mutex);
        return m_stopping;
      });
      return;
    }
    if (response.closeAfterBodyBytes && end < total) return;

    if (clientCloses ||
        ContainsIgnoreCase(FindHeader(response.headerLines, "Connection").value_or(""), "close")) {
      return;
    }
  }
}

}  // namespace corvanel::loopback
