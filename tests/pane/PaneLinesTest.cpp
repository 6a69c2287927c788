// Where the pane's layout cuts long lines and groups short ones, on the text
// alone.
#include <gtest/gtest.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pane/PaneLayout.h"

namespace slimora {
namespace {

namespace PaneLayout = pane::PaneLayout;

constexpr QChar kSeparator(PaneLayout::kLineSeparator);

// The text grouped, with "|" for each line separator, and the lines of each
// block.
struct Grouped {
  QString text;
  std::vector<std::uint8_t> lines;
};
Grouped Group(const QString& text) {
  Grouped grouped{text, {}};
  grouped.lines = PaneLayout::GroupLines(grouped.text, PaneLayout::DisplayBreaks(text));
  grouped.text.replace(kSeparator, u'|');
  return grouped;
}

TEST(PaneLinesTest, ShortLinesAreGroupedUpToTheLimits) {
  // Two such lines and the break between them fit a group; three do not.
  const QString half(PaneLayout::kGroupLength / 2 - 24, u'x');
  ASSERT_LE(half.size(), PaneLayout::kLongestUncutLine);
  const QString longLine(3000, u'z');
  const std::size_t longBlocks = PaneLayout::DisplayBreaks(longLine).size() + 1;
  // One line more than a group takes.
  QString overfull;
  for (int i = 0; i <= PaneLayout::kGroupLines; ++i)
    overfull += (i == 0 ? u""_qs : u"\n"_qs) + u'a';
  QString overfullGrouped = overfull;
  for (int i = 1; i < PaneLayout::kGroupLines; ++i) overfullGrouped[2 * i - 1] = u'|';

  struct Case {
    QString text, grouped;
    std::vector<std::uint8_t> lines;
  };
  const std::vector<Case> cases = {
      {u""_qs, u""_qs, {1}},
      {u"a\nb\n"_qs, u"a|b|"_qs, {3}},
      {u"\n\n"_qs, u"||"_qs, {3}},
      {overfull, overfullGrouped, {PaneLayout::kGroupLines, 1}},
      {half + u'\n' + half + u'\n' + half, half + u'|' + half + u'\n' + half, {2, 1}},
  };
  for (const Case& c : cases) {
    const Grouped grouped = Group(c.text);
    EXPECT_EQ(grouped.text, c.grouped) << c.text.left(40).toStdString();
    EXPECT_EQ(grouped.lines, c.lines) << c.text.left(40).toStdString();
  }

  // A line with display breaks stays out of the groups around it, one line
  // to each of its blocks.
  const Grouped around = Group(u"a\nb\n"_qs + longLine + u"\nc\nd"_qs);
  EXPECT_EQ(around.text, u"a|b\n"_qs + longLine + u"\nc|d"_qs);
  std::vector<std::uint8_t> expected{2};
  expected.insert(expected.end(), longBlocks, 1);
  expected.push_back(2);
  EXPECT_EQ(around.lines, expected);
}

}  // namespace
}  // namespace slimora
