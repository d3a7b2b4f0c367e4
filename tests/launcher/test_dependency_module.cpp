// A module the test application module needs: found only through the module host.
extern "C" __attribute__((visibility("default"))) int tmod_dep_value() { return 42; }
