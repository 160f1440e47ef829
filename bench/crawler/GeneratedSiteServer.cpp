// Serves a generated site on 127.0.0.1 in a process of its own, so a crawl's
// CPU time and peak memory can be measured apart from the server's:
//
//   generated_site_server PAGES [SEED]
//
// prints the site's address on its first line, serves until its standard
// input ends, then prints "requests N distinct D" (D distinct targets).
// Pages carry 8 to 16 links to the site's pages, with the generator's noise.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <unordered_set>

#include "crawler/reference/GeneratedSite.h"
#include "loopback/LoopbackServer.h"

int main(int argc, char** argv) {
  using corvanel::crawler::GeneratedSite;
  using corvanel::loopback::RecordedRequest;
  using corvanel::loopback::Response;
  if (argc < 2) {
    std::cerr << "usage: generated_site_server PAGES [SEED]\n";
    return 2;
  }
  const int pages = std::stoi(argv[1]);
  const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::stoul(argv[2]) : 15);

  corvanel::loopback::LoopbackServer server;
  const GeneratedSite site(
      "127.0.0.1:" + std::to_string(server.Port()),
      {.seed = seed, .pageCount = pages, .minPageLinks = 8, .maxPageLinks = 16});
  std::mutex mutex;
  std::size_t requests = 0;
  std::unordered_set<std::string> targets;
  server.SetDefaultHandler([&](const RecordedRequest& request) {
    {
      std::lock_guard lock(mutex);
      ++requests;
      targets.insert(request.target);
    }
    GeneratedSite::Answer answer = site.Serve(request.target);
    if (answer.status == 200) return Response::Ok(std::move(answer.body));
    return Response::WithStatus(answer.status, std::move(answer.body));
  });
  std::cout << site.Address() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  std::lock_guard lock(mutex);
  std::cout << "requests " << requests << " distinct " << targets.size() << std::endl;
  return 0;
}
