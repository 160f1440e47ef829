// The stand-in submission interface and the stand-in IndexNow endpoint as a
// process of their own, for end-to-end benchmark scripts: prints the
// interface's endpoint on the first line and IndexNow's on the second, then
// serves until its standard input closes. The interface's quota is large
// enough for any benchmark; IndexNow takes the key given second.
//
//   stand_in_server [TOKEN [INDEXNOW-KEY]]
#include <iostream>
#include <string>

#include "demo/StandInIndexNow.h"
#include "demo/StandInInterface.h"

int main(int argc, char** argv) {
  corvanel::demo::StandInSettings settings{.dailyQuota = 1 << 30};
  if (argc > 1) settings.token = argv[1];
  auto standIn = corvanel::demo::StandInInterface::Start(settings);
  corvanel::demo::StandInIndexNowSettings indexNowSettings;
  if (argc > 2) indexNowSettings.key = argv[2];
  auto indexNow = corvanel::demo::StandInIndexNow::Start(indexNowSettings);
  if (!standIn || !indexNow) {
    std::cerr << (standIn ? indexNow.Error().message : standIn.Error().message) << "\n";
    return 1;
  }
  std::cout << (*standIn)->Endpoint() << "\n" << (*indexNow)->Endpoint() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::cerr << "stand-in: " << (*standIn)->RequestCount()
            << " requests, IndexNow: " << (*indexNow)->RequestCount() << " requests\n";
  return 0;
}
