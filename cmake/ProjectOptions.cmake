# Compiler settings every target of this project takes through igntc_options.
option(IGNTC_WERROR "Treat compiler warnings as errors" OFF)

add_library(igntc_options INTERFACE)
target_compile_features(igntc_options INTERFACE cxx_std_17)
target_compile_options(igntc_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
  $<$<BOOL:${IGNTC_WERROR}>:-Werror>)

# GCC notes on ARM that passing some std::vector iterators by value changed in
# GCC 7.1; nothing crosses the host boundary that way (containers go by
# reference), so the notes only bury the build log.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  target_compile_options(igntc_options INTERFACE -Wno-psabi)
endif()
