// The subcommands of vutool; each takes the arguments after its name and
// returns the exit status.
#pragma once

int settings_command(int argc, char** argv);
int levels_command(int argc, char** argv);
int frame_command(int argc, char** argv);
