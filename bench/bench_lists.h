#pragma once
// The figures of bench_lists: each the ratio of two timings taken in the same run (a large list
// against a small one, say), so that the machine's speed cancels out, or a count of calls,
// printed next to its goal.

#include <vector>

struct ListFigure {
    const char* what;      // "progress event, 2000-row job list against 20 rows"
    double value = 0;      // microseconds of the measured case (a count: how many)
    double baseline = 0;   // microseconds of the case it is compared with (a count: none)
    double goal = 0;       // the ratio value / baseline (a count: the value) must stay at or below this
    bool count = false;    // a count of calls rather than a ratio of timings
};

// The file-transfer job list's figures (bench_lists_jobs.cpp).
std::vector<ListFigure> jobListFigures();
// The connection manager's incoming file log and chat figures (bench_lists.cpp).
std::vector<ListFigure> cmListFigures();
