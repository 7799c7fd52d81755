// The progress bar's line fitted to the terminal's width, and where that width comes from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "host/tool/ProgressBar.h"

namespace {

// Sets COLUMNS (or removes it, for nullopt) while it lives, and puts back what was there.
class ColumnsVariable {
 public:
  explicit ColumnsVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("COLUMNS")) old_ = old;
    Set(value);
  }
  ~ColumnsVariable() { Set(old_); }

 private:
  static void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv("COLUMNS", value->c_str(), 1);
    } else {
      ::unsetenv("COLUMNS");
    }
  }

  std::optional<std::string> old_;
};

// Lines worked out by hand. The full line is the label padded to 12, " [", a bar of 40, "] " and
// the percentage in 4: 60 columns, which fit a terminal of 61. Narrower, the bar gives up what is
// missing down to 10 columns; then the label's padding goes; then the bar (the label cut to what
// is left beside " 42%"); below 5 columns only the percentage, below 4 nothing.
TEST(ProgressBarTest, LineFitsTheWidth) {
  const std::string c12 = "constructing";
  const struct {
    std::string label;
    int percent;
    int columns;
    std::string line;
  } cases[] = {
      // 42% of 40 is 16.8: 16 filled.
      {c12, 42, 80, c12 + " [" + std::string(16, '#') + std::string(24, ' ') + "]  42%"},
      {c12, 42, 61, c12 + " [" + std::string(16, '#') + std::string(24, ' ') + "]  42%"},
      // 59 columns of room: a bar of 59 - 12 - 8 = 39, 42% of it 16.38.
      {c12, 42, 60, c12 + " [" + std::string(16, '#') + std::string(23, ' ') + "]  42%"},
      // "rendering" padded to 12: at 31 columns a bar of 30 - 12 - 8 = 10.
      {"rendering", 100, 31, "rendering    [##########] 100%"},
      // At 30 the padded bar would be 9: unpadded, 29 - 9 - 8 = 12.
      {"rendering", 100, 30, "rendering [############] 100%"},
      {"rendering", 0, 30, "rendering [            ]   0%"},
      // 12 + 8 + 10 = 30 columns of room are needed for a bar beside "constructing".
      {c12, 50, 31, c12 + " [#####     ]  50%"},
      {c12, 50, 30, c12 + "  50%"},
      {c12, 50, 18, c12 + "  50%"},
      {c12, 7, 10, "cons   7%"},
      {c12, 7, 7, "c   7%"},
      {c12, 100, 6, "100%"},
      {c12, 100, 5, "100%"},
      {c12, 100, 4, ""},
      {c12, 100, 1, ""},
      {c12, 100, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " at " + std::to_string(c.percent) + "% in " + std::to_string(c.columns) + " columns");
    EXPECT_EQ(ProgressBar::Line(c.label, c.percent, c.columns), c.line);
  }
}

// Whatever the width, label and progress: the line never reaches the last column, ends with the
// percentage wherever that fits, and a bar, when drawn, is filled in proportion.
TEST(ProgressBarTest, LineNeverReachesTheLastColumn) {
  for (const std::string label : {"constructing", "rendering", "", "a label longer than the padding"}) {
    for (int columns = -1; columns <= 130; ++columns) {
      for (const int percent : {0, 1, 42, 99, 100}) {
        SCOPED_TRACE("'" + label + "' at " + std::to_string(percent) + "% in " + std::to_string(columns) + " columns");
        const std::string line = ProgressBar::Line(label, percent, columns);
        EXPECT_LE(static_cast<int>(line.size()), std::max(columns - 1, 0));
        char number[8];
        std::snprintf(number, sizeof number, "%3d%%", percent);
        if (columns >= 5) {
          EXPECT_TRUE(line.ends_with(number)) << line;
        }
        const size_t open = line.find(" ["), close = line.find("] ");
        if (open == std::string::npos) continue;
        ASSERT_NE(close, std::string::npos) << line;
        const std::string bar = line.substr(open + 2, close - open - 2);
        EXPECT_GE(bar.size(), 10u) << line;
        EXPECT_LE(bar.size(), 40u) << line;
        const size_t filled = static_cast<size_t>(std::count(bar.begin(), bar.end(), '#'));
        EXPECT_EQ(filled, static_cast<size_t>(percent) * bar.size() / 100) << line;
        EXPECT_EQ(bar.find_first_not_of('#'), filled == bar.size() ? std::string::npos : filled) << line;
      }
    }
  }
}

// A terminal's own width first; a terminal that reports none (a width of 0) or a descriptor that
// is no terminal, $COLUMNS when it is a positive number; else 80.
TEST(ProgressBarTest, WidthOfTheTerminalElseColumnsElseEighty) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const struct {
    const char* name;
    unsigned short windowColumns;  // the terminal's, set before asking
    bool onTerminal;
    std::optional<std::string> columns;
    int expected;
  } cases[] = {
      {"a terminal 50 wide", 50, true, "120", 50},
      {"a terminal 17 wide", 17, true, std::nullopt, 17},
      {"a terminal without a width", 0, true, "33", 33},
      {"a terminal without a width, no COLUMNS", 0, true, std::nullopt, 80},
      {"a pipe", 50, false, "120", 120},
      {"a pipe, COLUMNS not a number", 50, false, "wide", 80},
      {"a pipe, COLUMNS 0", 50, false, "0", 80},
      {"a pipe, COLUMNS negative", 50, false, "-40", 80},
      {"a pipe, COLUMNS empty", 50, false, "", 80},
      {"a pipe, no COLUMNS", 50, false, std::nullopt, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct winsize size {};
    size.ws_col = c.windowColumns;
    size.ws_row = 24;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    const ColumnsVariable columns(c.columns);
    EXPECT_EQ(ProgressBar::TerminalColumns(c.onTerminal ? terminal : pipeEnds[1]), c.expected);
  }
  for (const int fd : {terminal, master, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

}  // namespace
