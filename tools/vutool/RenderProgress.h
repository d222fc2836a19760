// How far a render is, for a user at a terminal: one line on stderr,
// redrawn in place at most ten times a second, with the percentage, a bar,
// the time elapsed and an estimate of the time left. The line fits the
// terminal's width as it is at each redraw (the bar narrows, then goes), so
// the terminal never wraps it into a new line at every update.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// The line for `done` (0 to 1, or -1 when the length is not known) after
// `elapsed` seconds, in at most columns - 1 columns (the last one left free);
// columns 0: as wide as it likes.
std::string render_progress_line(double done, double elapsed, int columns);

class RenderProgress {
public:
    explicit RenderProgress(FILE* out);

    // `done` from 0 to 1, or -1 when the length is not known.
    void Update(double done);
    // Draws the line complete and ends it.
    void Finish();
    // Seconds since the render began, by the wall clock.
    double Elapsed() const;

private:
    void Draw(double done);

    FILE* fOut;
    std::chrono::steady_clock::time_point fStart;
    std::chrono::steady_clock::time_point fLastDrawn;
    bool fDrawn = false;
};
