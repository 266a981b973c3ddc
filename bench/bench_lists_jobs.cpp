#include "bench_lists.h"

std::vector<ListFigure> jobListFigures() { return {}; }
