# Shared target settings for our own code.
set(VEV_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 warns about code it inlined from libstdc++ (std::string, std::vector), not about
# ours: those warnings stay visible but do not stop an optimised build. Every other one still does.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VEV_WARNINGS
    $<$<CONFIG:Release,MinSizeRel>:-Wno-error=restrict>)
endif()

function(vev_warnings target)
  target_compile_options(${target} PRIVATE ${VEV_WARNINGS})
endfunction()

# A module: shared library named without "lib" (the module host looks modules up by name),
# no undefined symbols, finds its sibling modules through RUNPATH $ORIGIN.
function(vev_add_module target)
  add_library(${target} SHARED ${ARGN})
  vev_warnings(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    AUTOMOC ON)
  # Calls to the module's own functions bind inside it at link time: the loader, which binds every
  # name of our modules when it loads them, then looks up only the names that come from elsewhere.
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags -Wl,-Bsymbolic-functions)
  # Sanitized modules leave the sanitizer runtime to the program that loads them.
  if(NOT VEV_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION .)
endfunction()

# Sources of a folder, recursively; new files join the build when CMake reruns.
function(vev_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
