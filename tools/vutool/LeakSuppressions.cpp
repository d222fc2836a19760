// fontconfig loads its configuration once (the meter view's menu asks for a
// font) and keeps it for the life of the process, freed only by FcFini, which
// nothing calls at exit: not a leak of ours, so LeakSanitizer passes over it
// in the sanitizer builds, without a note on stderr, which is the tool's
// output. Inert in the other builds.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
