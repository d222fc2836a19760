// --scale S for `vutool frame` and `vutool render`: the meter drawn S times
// larger (1 to 4 in steps of 0.25), composed at that size by the meter
// itself, as its window on a screen of that scale composes it
// (HeadlessMeter::Build), so a picture here is the picture a scaled meter
// window shows.
#pragma once

#include "host/OptionParser.h"

// --scale S into *scale.
void add_scale_option(cmdline::OptionParser& parser, double* scale);
