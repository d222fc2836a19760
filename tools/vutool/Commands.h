// The commands of vutool; each takes the words after its name and returns
// the exit status (cmdline::kExitOk, kExitFailure, kExitUsage). A new command
// is a function here and a row in main.cpp's table.
#pragma once

#include <string>
#include <vector>

int settings_command(const std::vector<std::string>& args);
int levels_command(const std::vector<std::string>& args);
int frame_command(const std::vector<std::string>& args);
int needles_command(const std::vector<std::string>& args);
int render_command(const std::vector<std::string>& args);
int measure_command(const std::vector<std::string>& args);
