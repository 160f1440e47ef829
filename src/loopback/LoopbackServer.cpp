#include "loopback/LoopbackServer.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "loopback/Tls.h"
#include "text/Paths.h"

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
  const std::string extension = text::PathToUtf8(file.extension());
  if (extension == ".html" || extension == ".htm") return "text/html; charset=utf-8";
  if (extension == ".txt") return "text/plain; charset=utf-8";
  if (extension == ".css") return "text/css";
  if (extension == ".js") return "application/javascript";
  if (extension == ".json") return "application/json";
  if (extension == ".png") return "image/png";
  if (extension == ".jpg") return "image/jpeg";
  return "application/octet-stream";
}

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
        text::PathFromUtf8(path).relative_path().lexically_normal();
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

struct LoopbackServer::Connection {
  net::Socket socket = net::kNoSocket;
  net::Socket wake = net::kNoSocket;  // readable once the server stops
  std::unique_ptr<TlsSession> tls;
  int number = 0;
  std::string buffer;  // received, not yet consumed
  std::thread thread;
  std::atomic<bool> done{false};

  // Repeats `attempt` (a Receive, Send or TLS call) while it asks to wait,
  // waiting as it asks; a stop ends the wait as a failure.
  template <typename Attempt>
  long Retry(Attempt attempt) {
    for (;;) {
      const long result = attempt();
      if (result != net::kWaitToRead && result != net::kWaitToWrite) return result;
      const auto direction =
          result == net::kWaitToRead ? net::Direction::kRead : net::Direction::kWrite;
      if (net::WaitFor(socket, direction, wake) != net::Waited::kReady) return net::kFailed;
    }
  }

  bool Handshake() {
    return Retry([this] { return tls->Handshake(); }) == 1;
  }

  // Appends what arrives next to `buffer`; false at the end of the stream or
  // when the server stops.
  bool ReadMore() {
    char chunk[16384];
    const long got = Retry([&] {
      return tls ? tls->Read(chunk, sizeof chunk) : net::Receive(socket, chunk, sizeof chunk);
    });
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t size = std::min<std::size_t>(bytes.size(), 1 << 20);
      const long sent = Retry([&] {
        return tls ? tls->Write(bytes.data(), size) : net::Send(socket, bytes.data(), size);
      });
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

  // Waits, answering nothing, until the client leaves or the server stops;
  // more bytes from the client are read and dropped.
  void StallUntilGone() {
    const std::size_t kept = buffer.size();
    while (ReadMore()) buffer.resize(kept);
  }
};

// ---------------------------------------------------------------------------
// LoopbackServer

LoopbackServer::LoopbackServer(Scheme scheme) : m_scheme(scheme) {
  if (m_scheme == Scheme::kHttps) {
    m_tls = std::make_unique<TlsServer>(m_dir);
    m_caFile = m_tls->CaFile();
  }
  m_wake = std::make_unique<net::WakeChannel>();
  m_listener = net::ListenOnLoopback(m_port);
  if (m_listener == net::kNoSocket) throw std::runtime_error("cannot listen on 127.0.0.1");
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

bool LoopbackServer::HttpsAvailable() { return TlsServer::Available(); }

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
    if (m_listener == net::kNoSocket) return;
    m_stopping = true;
  }
  m_changed.notify_all();
  // Ends the accept loop's wait and every connection's read, write and handshake.
  m_wake->Signal();
  if (m_acceptThread.joinable()) m_acceptThread.join();

  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(m_mutex);
    connections.swap(m_connections);
  }
  for (const auto& connection : connections) {
    if (connection->thread.joinable()) connection->thread.join();
  }
  net::Close(m_listener);
  std::lock_guard lock(m_mutex);
  m_listener = net::kNoSocket;
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    const net::Waited waited = net::WaitFor(m_listener, net::Direction::kRead, m_wake->Waitable());
    if (waited != net::Waited::kReady) return;
    const net::Socket socket = net::Accept(m_listener);
    if (socket == net::kNoSocket) continue;  // the client left before it was taken

    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->wake = m_wake->Waitable();
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) {
        net::Close(socket);
        return;
      }
      connection->number = ++m_connectionCount;
      m_connections.push_back(connection);
    }
    ReapFinished();
    connection->thread = std::thread([this, connection] {
      Serve(*connection);
      connection->tls.reset();
      net::Close(connection->socket);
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
    connection.tls = m_tls->Open(connection.socket);
    if (!connection.tls || !connection.Handshake()) return;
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
        connection.StallUntilGone();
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
      connection.StallUntilGone();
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
