// The progress line's text: its times, and how it is fitted to a terminal.
#include "host/Console.h"

#include <gtest/gtest.h>

namespace vuplay {
namespace {

TEST(ConsoleTest, TheDetailsShowTheTimeTheLengthAndAPause) {
    EXPECT_EQ(progress_details(62.9, 225, false), "  1:02 / 3:45");
    EXPECT_EQ(progress_details(12, -1, true), "  0:12  paused");
    EXPECT_EQ(progress_details(3723, 7200, false), "  1:02:03 / 2:00:00");
}

TEST(ConsoleTest, ALineFitsItsColumnsLessOneByLosingTheMiddleOfTheName) {
    const std::string longName(82, 'a');
    struct Case {
        std::string name;
        std::string details;
        int columns;
        std::string line;
    };
    const Case cases[] = {
        {"song.flac", "  0:01 / 3:00", 80, "song.flac  0:01 / 3:00"},
        {"song.flac", "  0:01 / 3:00", 0, "song.flac  0:01 / 3:00"},  // width unknown
        // 22 characters in 23 columns fit; in 22 the name gives two up to "…".
        {"song.flac", "  0:01 / 3:00", 23, "song.flac  0:01 / 3:00"},
        {"song.flac", "  0:01 / 3:00", 22, "song\u2026lac  0:01 / 3:00"},
        {"abcdefghij.wav", "  1:00", 12, "ab\u2026av  1:00"},
        // The start and the end are kept, the start one longer where they differ.
        {"0123456789", "", 9, "0123\u2026789"},
        // Characters, not bytes: "é" is one.
        {"\u00e9t\u00e9 d'\u00e9t\u00e9.ogg", "  0:00", 12, "\u00e9t\u2026gg  0:00"},
        // Columns, not characters: each of these six takes two, as a terminal
        // shows them; 23 columns in 24 fit, and in 23 the name loses its middle.
        {"\u65e5\u672c\u8a9e\u306e\u66f2\u540d.flac", "  0:01", 24,
         "\u65e5\u672c\u8a9e\u306e\u66f2\u540d.flac  0:01"},
        {"\u65e5\u672c\u8a9e\u306e\u66f2\u540d.flac", "  0:01", 23,
         "\u65e5\u672c\u8a9e\u306e\u2026\u540d.flac  0:01"},
        // A wide character that does not fit its half is left out whole.
        {"\u65e5\u672c\u8a9e\u306e\u66f2\u540d.flac", "  0:01", 22,
         "\u65e5\u672c\u8a9e\u2026\u540d.flac  0:01"},
        // No room for a name of three: the line is cut at its end.
        {"song.flac", "  0:01 / 3:00", 10, "song.flac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + std::to_string(c.columns));
        EXPECT_EQ(fit_line(c.name, c.details, c.columns), c.line);
    }
    const std::string fitted = fit_line(longName, "  0:01 / 0:30", 80);
    EXPECT_EQ(fitted.size(), 79u + 2);  // 79 characters, "…" taking three bytes
}

}  // namespace
}  // namespace vuplay
