// vutool: the meter's own code at the command line, for users and skin authors.
#include <cstdio>
#include <cstring>

#include "tools/vutool/Commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const Command kCommands[] = {
    {"levels", levels_command,
     "vutool levels [--damping N] [--gain G] FILE     one line a block: index left right"},
    {"frame", frame_command,
     "vutool frame --left P --right P [--background IMG] [--foreground IMG]\n"
     "               [--no-white-transparent] [--needle R,G,B] -o OUT.png"},
    {"settings", settings_command,
     "vutool settings FILE                            each field of a settings file, one a line"},
};

void usage(FILE* out) {
    fprintf(out, "usage:\n");
    for (const Command& command : kCommands) {
        fprintf(out, "  %s\n", command.usage);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& command : kCommands) {
        if (!strcmp(argv[1], command.name)) {
            return command.run(argc - 2, argv + 2);
        }
    }
    fprintf(stderr, "vutool: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
