#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "progress.h"

namespace brimvale::cli {
namespace {

TEST(CliProgressTest, TheBarTellsTheShareTheRateAndTheTimeLeft)
{
    struct Case {
        std::uint64_t done, total;
        double seconds;
        const char *shown;
    };
    const Case cases[] = {
        {0, 200, 0.0, "[--------------------]   0%  d  r"},
        {50, 200, 10.0, "[#####---------------]  25%  d  r  0:30 left"},
        {100, 200, 3600.0, "[##########----------]  50%  d  r  1:00:00 left"},
        // The first second's rate says too little to tell the time left.
        {100, 200, 0.5, "[##########----------]  50%  d  r"},
        {199, 200, 995.0, "[###################-]  99%  d  r  0:05 left"},
        {200, 200, 20.0, "[####################] 100%  d  r"},
        // An empty run is whole; more done than counted (a table that grew) stays within the bar.
        {0, 0, 5.0, "[####################] 100%  d  r"},
        {300, 200, 5.0, "[####################] 100%  d  r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgressText(c.done, c.total, c.seconds, "d", "r"), c.shown) << c.shown;
    EXPECT_EQ(ProgressText(1, 2, 0, "", ""), "[##########----------]  50%");
}

TEST(CliProgressTest, ClockAndRateTexts)
{
    EXPECT_EQ(ClockText(0), "0:00");
    EXPECT_EQ(ClockText(59.4), "0:59");
    EXPECT_EQ(ClockText(754), "12:34");
    EXPECT_EQ(ClockText(3723), "1:02:03");
    EXPECT_EQ(ClockText(-3), "0:00");
    EXPECT_EQ(RateText(10 * 1024 * 1024, 4.0), "2.5 MiB/s");
    EXPECT_EQ(RateText(5, 0.0), "0.0 MiB/s");
}

// What the line writes to its stream, with the given environment.
std::string Drawn(const char *term, const char *noColor, bool enabled)
{
    term != nullptr ? setenv("TERM", term, 1) : unsetenv("TERM");
    noColor != nullptr ? setenv("NO_COLOR", noColor, 1) : unsetenv("NO_COLOR");
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    {
        ProgressLine line(stream, enabled);
        line.show("a longer line", true);
        line.show("short", true);
        line.clear();
        EXPECT_EQ(ElapsedText(line).empty(), !enabled);
    }
    std::fclose(stream);
    std::string drawn(text, size);
    std::free(text);
    return drawn;
}

TEST(CliProgressTest, EscapesOnlyWhereTheTerminalTakesThem)
{
    const char *oldTerm = std::getenv("TERM");
    const std::string savedTerm = oldTerm != nullptr ? oldTerm : "";
    const bool hadTerm = oldTerm != nullptr;
    EXPECT_EQ(Drawn("xterm", nullptr, true), "\r\033[Ka longer line\r\033[Kshort\r\033[K");
    // Plain: spaces cover the longer line before, and the line is blanked when cleared.
    const std::string plain = "\ra longer line\rshort        \r             \r";
    EXPECT_EQ(Drawn("dumb", nullptr, true), plain);
    EXPECT_EQ(Drawn("xterm", "1", true), plain);
    EXPECT_EQ(Drawn("xterm", "", true), "\r\033[Ka longer line\r\033[Kshort\r\033[K");
    // Not a terminal: nothing at all.
    EXPECT_EQ(Drawn("xterm", nullptr, false), "");
    hadTerm ? setenv("TERM", savedTerm.c_str(), 1) : unsetenv("TERM");
    unsetenv("NO_COLOR");
}

}  // namespace
}  // namespace brimvale::cli
