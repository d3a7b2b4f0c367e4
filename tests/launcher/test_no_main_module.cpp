// An application module that offers no entry point.
extern "C" __attribute__((visibility("default"))) int tmod_something_else() { return 1; }
