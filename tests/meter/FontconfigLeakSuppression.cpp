// Linked into each meter test program.
// Fontconfig keeps the configuration it parses on first use for the life of
// the process (the platform's fonts reach it through the meter's menu and
// alerts); LeakSanitizer reports that as a leak, which it is not ours to mend.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
