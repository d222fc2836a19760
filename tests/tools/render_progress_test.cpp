// vutool render's progress line at the widths terminals have: never wider
// than the terminal less its last column (or the terminal wraps it into a new
// line at every update), the bar narrowing and then going before the times
// do, and its width steady while the render goes on.
#include <gtest/gtest.h>

#include <string>

#include "tools/vutool/RenderProgress.h"

namespace {

TEST(RenderProgressLine, FitsEveryWidthAndGivesUpTheBarFirst) {
    EXPECT_EQ(render_progress_line(0.5, 3, 0),
              "vutool:  50% [###############...............] 0:03 elapsed, 0:03 left");
    EXPECT_EQ(render_progress_line(0.5, 3, 80), render_progress_line(0.5, 3, 0));
    EXPECT_EQ(render_progress_line(0.01, 0, 80).find("--:-- left"),
              render_progress_line(0.01, 0, 80).size() - 10)
        << "no estimate from the first blocks";
    EXPECT_EQ(render_progress_line(0.5, 3, 40), "vutool:  50% 0:03 elapsed, 0:03 left");
    EXPECT_EQ(render_progress_line(0.5, 3, 30), "vutool:  50% 0:03 elapsed");
    EXPECT_EQ(render_progress_line(-1, 75, 0), "vutool: rendering, 1:15 elapsed");

    for (int columns = 2; columns <= 100; ++columns) {
        size_t bar = std::string::npos;
        for (const double done : {-1.0, 0.0, 0.01, 0.3, 0.999, 1.0}) {
            const std::string line = render_progress_line(done, 100, columns);
            EXPECT_LE(int(line.size()), columns - 1) << columns << " " << done << ": " << line;
            const std::string hours = render_progress_line(done, 4000, columns);
            EXPECT_LE(int(hours.size()), columns - 1) << columns << " " << done << ": " << hours;
            if (done < 0) {
                continue;  // no bar without a length
            }
            const size_t width =
                line.find(']') == std::string::npos ? 0 : line.find(']') - line.find('[');
            if (bar == std::string::npos) {
                bar = width;
            }
            EXPECT_EQ(width, bar) << "the bar keeps its width at " << columns << ": " << line;
        }
    }
}

}  // namespace
