/*
 * Checks the text layout code against a made-up face whose widths are simple arithmetic, so that
 * breaks, tops and sizes can be worked out by hand. A table of cases runs through LayOut at a
 * fixed 12 pixels and compares the lines, their tops and the fit. The remaining tests cover the
 * search for a smaller size, for one text and for several sharing a size, and the tolerance
 * between two advances.
 */
#include "window/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel::window {
namespace {

// A face of known measures: an ideograph (and a full-width sign) one em
// wide, anything else half an em; lines 1.25 em apart.
class GridFace final : public FaceMeasure {
 public:
  LineMetrics Lines(int pixelSize) const override {
    return {0.95 * pixelSize, 0.3 * pixelSize, 1.25 * pixelSize};
  }
  // Counts UTF-16 units, not characters, so a surrogate pair would be two ems wide. The full-width
  // colon and comma lie above 0x2E80 and take a whole em. Dividing by 2.0 keeps the half pixel at
  // odd sizes: a digit is 4.5 wide at 9.
  double Advance(std::u16string_view text, int pixelSize) const override {
    double advance = 0;
    for (const char16_t c : text) advance += c >= 0x2E80 ? pixelSize : pixelSize / 2.0;
    return advance;
  }
  // No ink reaches past the advance, so a width taken from either measure is the same.
  double InkRight(std::u16string_view text, int pixelSize) const override {
    return Advance(text, pixelSize);
  }
};

// Turns the start and length of each line back into text, so a failed comparison shows the words
// rather than offsets. The text must be the one that was laid out.
std::vector<std::u16string> Lines(std::u16string_view text, const TextLayout& layout) {
  std::vector<std::u16string> lines;
  for (const LaidOutLine& line : layout.lines) {
    lines.emplace_back(text.substr(line.start, line.length));
  }
  return lines;
}

const GridFace kFace;

struct LayoutCase {
  // Becomes the suffix of the test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::u16string text;
  Wrap wrap;
  Room room;
  // A blank at a break stays on the line it ends and counts towards the width: "ab cd " would take
  // 36 of 30, so the break comes after "ab ". Line ends are left out, and an empty line has no
  // entry.
  std::vector<std::u16string> lines;
  // With room to spare, Wrap::kLines spreads the pitch to 15 * 1.25 = 18.75; a counter keeps 15.
  // An empty line moves the next top to 37.5, or to 22.5 when only half a line is left for it.
  std::vector<double> tops;
  bool fits;
};

class LayOutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayOutTest, BreaksAndPlacesTheLines) {
  const LayoutCase& expected = GetParam();
  const TextLayout layout = LayOut(kFace, expected.text, expected.wrap, expected.room, 12);
  EXPECT_EQ(Lines(expected.text, layout), expected.lines);
  std::vector<double> tops;
  for (const LaidOutLine& line : layout.lines) tops.push_back(line.top);
  // Stops here on a mismatch, since the loop below indexes both vectors by the same count.
  ASSERT_EQ(tops.size(), expected.tops.size());
  for (std::size_t i = 0; i < tops.size(); ++i) EXPECT_NEAR(tops[i], expected.tops[i], 0.001);
  EXPECT_EQ(layout.fits, expected.fits);
  // LayOut keeps the size it is given even when the text does not fit; only LayOutFitting shrinks
  // it.
  EXPECT_EQ(layout.pixelSize, 12);
}

// At 12 pixels: an ideograph is 12 wide, a line 15.0 high, lines 15 apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayOutTest,
    ::testing::Values(LayoutCase{"counter_on_one_line",
                                 u"推送条数：30",
                                 Wrap::kCounter,
                                 {120, 24},
                                 {u"推送条数：30"},
                                 {0},
                                 true},
                      LayoutCase{"counter_number_on_its_own_line",
                                 u"推送条数：1234567890",
                                 Wrap::kCounter,
                                 {80, 40},
                                 {u"推送条数：", u"1234567890"},
                                 {0, 15},
                                 true},
                      LayoutCase{"counter_two_lines_too_high",
                                 u"推送条数：1234567890",
                                 Wrap::kCounter,
                                 {80, 24},
                                 {u"推送条数：", u"1234567890"},
                                 {0, 15},
                                 false},
                      LayoutCase{"one_line_too_wide",
                                 u"页面爬取深度：",
                                 Wrap::kOneLine,
                                 {80, 24},
                                 {u"页面爬取深度："},
                                 {0},
                                 false},
                      LayoutCase{"lines_break_at_the_width",
                                 u"一二三四五六七",
                                 Wrap::kLines,
                                 {36, 100},
                                 {u"一二三", u"四五六", u"七"},
                                 {0, 18.75, 37.5},
                                 true},
                      LayoutCase{"no_line_starts_with_a_comma",
                                 u"一二三，四",
                                 Wrap::kLines,
                                 {36, 100},
                                 {u"一二", u"三，四"},
                                 {0, 18.75},
                                 true},
                      LayoutCase{"lines_break_after_a_blank",
                                 u"ab cd ef",
                                 Wrap::kLines,
                                 {30, 100},
                                 {u"ab ", u"cd ef"},
                                 {0, 18.75},
                                 true},
                      // Room for an empty line at a full pitch: lines spread as far as a quarter.
                      LayoutCase{"empty_line_takes_a_line",
                                 u"一\r\n\r\n二",
                                 Wrap::kLines,
                                 {40, 60},
                                 {u"一", u"二"},
                                 {0, 37.5},
                                 true},
                      // No room for it: half a line.
                      LayoutCase{"empty_line_takes_half_a_line",
                                 u"一\r\n\r\n二",
                                 Wrap::kLines,
                                 {40, 37.5},
                                 {u"一", u"二"},
                                 {0, 22.5},
                                 true},
                      LayoutCase{"lines_too_high",
                                 u"一\r\n二\r\n三",
                                 Wrap::kLines,
                                 {40, 30},
                                 {u"一", u"二", u"三"},
                                 {0, 15, 30},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayOutFittingTest, ShrinksUntilTheTextFits) {
  // "推送条数：" and ten digits: two lines of 15 pixels at 12 do not fit 24.
  const std::u16string text = u"推送条数：1234567890";
  const TextLayout layout = LayOutFitting(kFace, text, Wrap::kCounter, {80, 24}, 12);
  EXPECT_TRUE(layout.fits);
  // At 10 pixels two lines take 25 of 24, and one line takes 100 of 80. At 9 the two lines take
  // 22.5 and each is 45 wide.
  EXPECT_EQ(layout.pixelSize, 9);
  EXPECT_LE(layout.bottom, 24);
  EXPECT_LE(layout.widest, 80);
}

// Ten ideographs on one line need ten times the pixel size, so a width of 20 would take a size of
// 2. The search ends at its lower bound and still returns a layout, marked as not fitting.
TEST(LayOutFittingTest, ATextThatNeverFitsTakesTheLeastSize) {
  const TextLayout layout =
      LayOutFitting(kFace, u"一二三四五六七八九十", Wrap::kOneLine, {20, 24}, 12);
  EXPECT_FALSE(layout.fits);
  EXPECT_EQ(layout.pixelSize, kLeastPixelSize);
}

TEST(FittingSizeTest, OneSizeForEveryText) {
  const std::vector<std::u16string> texts = {u"推送条数：0", u"推送条数：1234567890", u"成功：12"};
  // The longest text decides: the other two would fit at 12, being 66 and 48 wide.
  EXPECT_EQ(FittingSize(kFace, texts, Wrap::kCounter, {80, 24}, 12), 9);
  EXPECT_EQ(
      FittingSize(kFace, std::vector<std::u16string>{u"成功：12"}, Wrap::kCounter, {80, 24}, 12),
      12);
}

TEST(ServesAdvanceTest, WithinAPixel) {
  // A difference of exactly one pixel still passes.
  EXPECT_TRUE(ServesAdvance(8, 9));
  EXPECT_TRUE(ServesAdvance(9.62, 9));
  EXPECT_FALSE(ServesAdvance(4, 9));
  EXPECT_FALSE(ServesAdvance(16, 9));
}

}  // namespace
}  // namespace corvanel::window
