// A loadable library without the factory: vuplay must refuse it clearly.
extern "C" __attribute__((visibility("default"))) int not_a_plugin() {
    return 42;
}
