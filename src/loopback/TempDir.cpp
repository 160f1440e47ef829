#include "loopback/TempDir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "loopback/Sockets.h"
#include "text/Paths.h"

namespace corvanel::loopback {

namespace {

// Twelve letters and digits no other folder of the temporary folder is likely
// to end in; create_directory, which fails on an existing name, makes sure.
std::string RandomName() {
  static std::atomic<std::uint64_t> counter{0};
  std::seed_seq seed{static_cast<std::uint64_t>(std::random_device{}()),
                     static_cast<std::uint64_t>(
                         std::chrono::steady_clock::now().time_since_epoch().count()),
                     counter.fetch_add(1)};
  std::mt19937_64 random(seed);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "corvanel-";
  for (int i = 0; i < 12; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

TempDir::TempDir() {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
  for (int attempt = 0; !error && attempt < 100; ++attempt) {
    std::filesystem::path candidate = parent / RandomName();
    if (std::filesystem::create_directory(candidate, error)) {
      // Private, as mkdtemp would make it (Windows keeps the inherited rights).
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      m_path = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder: " +
                           (error ? error.message() : std::string("every name was taken")));
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::Write(const std::filesystem::path& relative,
                                     std::string_view bytes) const {
  const std::filesystem::path full = m_path / relative;
  std::filesystem::create_directories(full.parent_path());
  if (!WriteFileBytes(full, bytes)) {
    throw std::runtime_error("cannot write " + text::PathToUtf8(full));
  }
  return full;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::uint16_t UnusedLoopbackPort() {
  std::uint16_t port = 0;
  const net::Socket socket = net::ListenOnLoopback(port);
  if (socket == net::kNoSocket) throw std::runtime_error("cannot find a free loopback port");
  net::Close(socket);
  return port;
}

}  // namespace corvanel::loopback
