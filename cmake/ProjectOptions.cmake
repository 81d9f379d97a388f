# Compiler settings every target of this project takes through igntc_options.
option(IGNTC_WERROR "Treat compiler warnings as errors" OFF)

add_library(igntc_options INTERFACE)
target_compile_features(igntc_options INTERFACE cxx_std_17)
target_compile_options(igntc_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
  $<$<BOOL:${IGNTC_WERROR}>:-Werror>)
