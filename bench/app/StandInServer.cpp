// The stand-in submission interface (both its channels), the stand-in
// IndexNow endpoint and the stand-in Bing API as a process of their own, for
// end-to-end benchmark scripts: prints the interface's endpoint on the first
// line, IndexNow's on the second and Bing's on the third, then serves until
// its standard input closes. Every quota is large enough for any benchmark;
// IndexNow takes the key given second, Bing the one given third.
//
//   stand_in_server [TOKEN [INDEXNOW-KEY [BING-KEY]]]
#include <iostream>
#include <string>

#include "demo/StandInBing.h"
#include "demo/StandInIndexNow.h"
#include "demo/StandInInterface.h"

int main(int argc, char** argv) {
  constexpr int kPlenty = 1 << 30;
  corvanel::demo::StandInSettings settings{.dailyQuota = kPlenty, .fastQuota = kPlenty};
  if (argc > 1) settings.token = argv[1];
  auto standIn = corvanel::demo::StandInInterface::Start(settings);
  corvanel::demo::StandInIndexNowSettings indexNowSettings;
  if (argc > 2) indexNowSettings.key = argv[2];
  auto indexNow = corvanel::demo::StandInIndexNow::Start(indexNowSettings);
  corvanel::demo::StandInBingSettings bingSettings{.dailyQuota = kPlenty, .monthlyQuota = kPlenty};
  if (argc > 3) bingSettings.key = argv[3];
  auto bing = corvanel::demo::StandInBing::Start(bingSettings);
  for (const auto* problem :
       {standIn ? nullptr : &standIn.Error(), indexNow ? nullptr : &indexNow.Error(),
        bing ? nullptr : &bing.Error()}) {
    if (problem != nullptr) {
      std::cerr << problem->message << "\n";
      return 1;
    }
  }
  std::cout << (*standIn)->Endpoint() << "\n"
            << (*indexNow)->Endpoint() << "\n"
            << (*bing)->Endpoint() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::cerr << "stand-in: " << (*standIn)->RequestCount()
            << " requests, IndexNow: " << (*indexNow)->RequestCount()
            << " requests, Bing: " << (*bing)->RequestCount() << " requests\n";
  return 0;
}
