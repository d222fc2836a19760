#include "tools/vutool/ScaleOption.h"

#include "drawing/MeterScale.h"

void add_scale_option(cmdline::OptionParser& parser, double* scale) {
    parser.Value("--scale", "S",
                 "the meter drawn S times larger, 1 to 4 in steps of 0.25, as its\n"
                 "window draws with vuplay --scale S (default 1)",
                 [scale](const std::string& value) {
                     double asked = 0;
                     if (!cmdline::parse_number(value, MIN_METER_SCALE, MAX_METER_SCALE, &asked) ||
                         !is_meter_scale(asked)) {
                         return std::string("must be a number from 1 to 4 in steps of 0.25");
                     }
                     *scale = asked;
                     return std::string();
                 });
}
