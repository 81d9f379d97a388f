# The plug-in alone as a Debian package: cpack -G DEB in a build directory.
# Component "plugin" holds libigntc.so and its device profile igntc.json, as a
# controller takes them; a full cmake --install also installs the stand-in host
# (component "host").

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME igntc-plugin)
set(CPACK_PACKAGE_CONTACT "IGNTC plug-in maintainers <igntc@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Dependencies from the plug-in's NEEDED list: libc6, libgcc-s1, libstdc++6.
# jsoncpp and the host framework come from the host process that loads it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# dpkg names the build machine's architecture; a cross build names the target's.
if(CMAKE_CROSSCOMPILING)
  execute_process(
    COMMAND dpkg-architecture -qDEB_HOST_ARCH -t "${CMAKE_LIBRARY_ARCHITECTURE}"
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endif()

include(CPack)
