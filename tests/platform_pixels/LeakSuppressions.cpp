// fontconfig keeps a few hundred bytes of its configuration unreachable after
// the first match, inside the library; it is not ours to free. The hook is
// read by LeakSanitizer in the asan build and unused otherwise.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
