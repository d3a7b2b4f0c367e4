#pragma once
// The plain C contract between the module host and a module's entry shim. Nothing but these
// plain values crosses the dlopen boundary: the shim catches everything and fills the outcome.

#ifdef __cplusplus
extern "C" {
#endif

// The exported name of a module's entry point.
#define VEV_MODULE_ENTRY_NAME "vev_main"

enum vev_outcome_kind {
    VEV_OUTCOME_RETURNED = 0,          // the entry returned normally; its value is not used
    VEV_OUTCOME_EXIT_NO_CODE = 1,      // exit request without a code
    VEV_OUTCOME_EXIT_INTEGER = 2,      // exit request with an integer in `value`
    VEV_OUTCOME_EXIT_OTHER = 3,        // exit request with anything else
    VEV_OUTCOME_FAILURE = 4,           // any other failure; `report` holds the full report
    VEV_OUTCOME_MODULE_NOT_FOUND = 5   // a module that cannot be found or loaded; also `description`
};

struct vev_module_call {
    // In: the application's argument vector, owned by the host for the whole process.
    int argc;
    char** argv;
    // Out: filled by the shim. Texts are UTF-8, allocated with malloc, freed by the host.
    int kind;
    long long value;
    char* report;       // call chain, then kind and message
    char* description;  // one line: kind and message, ending in a line break
};

typedef void (*vev_module_entry)(struct vev_module_call* call);

#ifdef __cplusplus
}
#endif
