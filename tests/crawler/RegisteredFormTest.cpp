/*
 * Runs a table of addresses through ToRegisteredForm and compares each result with the exact text
 * expected. A row carries the address and the form to apply, so one test body serves them all. The
 * rows go from a form that changes nothing, through host, scheme and query rules alone, to the
 * three combined.
 */
#include "crawler/RegisteredForm.h"

#include <gtest/gtest.h>

namespace corvanel::crawler {
namespace {

struct FormCase {
  const char* name;
  const char* address;
  RegisteredForm form;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class RegisteredFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(RegisteredFormTest, Rewrites) {
  EXPECT_EQ(ToRegisteredForm(GetParam().address, GetParam().form), GetParam().expected);
}

// Fields a row leaves out of its form keep their defaults. The names become parts of test names,
// so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisteredFormTest,
    testing::Values(
        FormCase{"Nothing", "http://example.com/a?b=1", {}, "http://example.com/a?b=1"},
        FormCase{"Host", "https://example.com/a", {.host = "www.example.com"},
                 "https://www.example.com/a"},
        FormCase{"HostOfARoot", "http://example.com", {.host = "www.example.com"},
                 "http://www.example.com"},
        FormCase{"Https", "http://www.example.com/a", {.https = true},
                 "https://www.example.com/a"},
        FormCase{"HttpsKeptHttps", "HTTPS://www.example.com/", {.https = true},
                 "https://www.example.com/"},
        FormCase{"StripsByPrefix", "https://s/a?utm_source=x&id=3&utm_medium=y#f",
                 {.stripQuery = {"utm_*"}}, "https://s/a?id=3#f"},
        FormCase{"StripsTheWholeQuery", "https://s/a?utm_source=x", {.stripQuery = {"utm_*"}},
                 "https://s/a"},
        FormCase{"StripsByName", "https://s/a?ref=1&reference=2", {.stripQuery = {"ref"}},
                 "https://s/a?reference=2"},
        FormCase{"AllTogether", "http://example.com/p?fbclid=1",
                 {.host = "www.example.com", .https = true, .stripQuery = {"fbclid"}},
                 "https://www.example.com/p"},
        FormCase{"NotAnAddress", "mailto:x@y", {.https = true}, "mailto:x@y"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvanel::crawler
