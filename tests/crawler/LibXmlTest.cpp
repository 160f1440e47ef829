#include <gtest/gtest.h>

#include <string>

#include "crawler/LibXmlLoad.h"

namespace corvanel::crawler {
namespace {

TEST(LibXmlTest, LoadsTheSharedLibraryWithEveryFunctionTheReaderCalls) {
  std::string problem;
  const std::optional<LibXml> xml = LoadLibXml(kLibXmlFile, problem);
  ASSERT_TRUE(xml.has_value()) << problem;
  EXPECT_NE(xml->createPushParserCtxt, nullptr);
  EXPECT_NE(xml->ctxtUseOptions, nullptr);
  EXPECT_NE(xml->parseChunk, nullptr);
  EXPECT_NE(xml->stopParser, nullptr);
  EXPECT_NE(xml->freeParserCtxt, nullptr);
  EXPECT_NE(xml->lineNumber, nullptr);
  std::string again;
  EXPECT_NE(TheLibXml(again), nullptr) << again;
}

// A library that is not there is a problem to tell, named, not a crash.
TEST(LibXmlTest, ALibraryThatIsNotThereIsAProblem) {
  std::string problem;
  EXPECT_FALSE(LoadLibXml("libcorvanel-not-there.so.0", problem).has_value());
  EXPECT_NE(problem.find("libcorvanel-not-there.so.0"), std::string::npos) << problem;
}

}  // namespace
}  // namespace corvanel::crawler
