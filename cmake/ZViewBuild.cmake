# Build settings shared by every target of the project.

add_library(zv_warnings INTERFACE)
target_compile_options(zv_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)

add_library(zv_sanitize INTERFACE)
if(ZV_SANITIZE OR ZV_BUILD_FUZZ)
  # A fault stops the program where it happens, so that a test fails and a fuzzer keeps its input.
  target_compile_options(zv_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  target_link_options(zv_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# The fuzz build instruments the libraries for coverage too, so that the fuzzers see inside them; the
# same build serves the sanitizer tests. The coverage hooks of a shared library are resolved by the
# executable's runtime, hence no --no-undefined there.
if(ZV_BUILD_FUZZ)
  target_compile_options(zv_sanitize INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Every .cpp below DIR (recursively), so that a new file needs no edit of a shared list.
function(zv_glob_sources out dir)
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  list(SORT _found)
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# A shared library that exports only what is marked, and refuses undefined symbols.
function(zv_shared_library_settings target)
  if(NOT ZV_BUILD_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
