// The stand-in submission interface as a process of its own, for end-to-end
// benchmark scripts: prints its endpoint on one line, then serves until its
// standard input closes. Its quota is large enough for any benchmark.
#include <iostream>
#include <string>

#include "demo/StandInInterface.h"

int main(int argc, char** argv) {
  corvanel::demo::StandInSettings settings{.dailyQuota = 1 << 30};
  if (argc > 1) settings.token = argv[1];
  auto standIn = corvanel::demo::StandInInterface::Start(settings);
  if (!standIn) {
    std::cerr << standIn.Error().message << "\n";
    return 1;
  }
  std::cout << (*standIn)->Endpoint() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::cerr << "stand-in: " << (*standIn)->RequestCount() << " requests\n";
  return 0;
}
