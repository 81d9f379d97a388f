# Debian packages: cpack -G DEB in a build directory makes two.
#   igntc-plugin   component "plugin": libigntc.so and its device profile
#                  igntc.json, as a controller takes them.
#   igntc-devhost  components "host" (devhost with its runtime, igntc-sim,
#                  igntc-history) and "site" (the systemd unit, the example
#                  config, the docs): the stand-in host run as a service.
# A plain cmake --install installs the plug-in and the host; the site files,
# whose places are the system's (/etc, /lib/systemd), come only in the package.

set(igntc_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(igntc_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/igntc-devhost")

# Debian's documentation is compressed with gzip -9n (no name or time inside).
set(igntc_gzipped)
foreach(doc IN ITEMS "README.md" "packaging/changelog")
  get_filename_component(doc_name "${doc}" NAME)
  set(gzipped "${PROJECT_BINARY_DIR}/packaging/${doc_name}.gz")
  add_custom_command(OUTPUT "${gzipped}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/packaging"
    COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/${doc}" > "${gzipped}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${doc}" VERBATIM)
  list(APPEND igntc_gzipped "${gzipped}")
endforeach()
add_custom_target(igntc_package_docs ALL DEPENDS ${igntc_gzipped})

install(FILES "${igntc_packaging}/devhost.service" DESTINATION /lib/systemd/system
  COMPONENT site EXCLUDE_FROM_ALL)
install(FILES "${igntc_packaging}/devhost.json" DESTINATION /etc/igntc
  COMPONENT site EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_BINARY_DIR}/packaging/README.md.gz" "${igntc_packaging}/copyright"
  DESTINATION "${igntc_doc_dir}" COMPONENT site EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${igntc_doc_dir}"
  RENAME changelog.Debian.gz COMPONENT site EXCLUDE_FROM_ALL)
# A site's own MQTT broker bridging to a central one (README, "A fleet").
install(FILES "${PROJECT_SOURCE_DIR}/examples/mosquitto-site-bridge.conf"
  DESTINATION "${igntc_doc_dir}/examples" COMPONENT site EXCLUDE_FROM_ALL)
install(FILES "${igntc_packaging}/copyright"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/igntc-plugin" COMPONENT plugin)
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/igntc-plugin" RENAME changelog.Debian.gz
  COMPONENT plugin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME igntc)
set(CPACK_PACKAGE_CONTACT "IGNTC plug-in maintainers <igntc@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Each package's description below starts with its own synopsis; CPack puts
# the summary before it unless the summary is CPack's default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_COMPONENTS_ALL plugin host site)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_HOST_GROUP devhost)
set(CPACK_COMPONENT_SITE_GROUP devhost)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Dependencies from each package's NEEDED lists with dpkg-shlibdeps. The
# plug-in's: libc6, libgcc-s1, libstdc++6 (jsoncpp and the host framework come
# from the host process that loads it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/lib" "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/igntc")

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME igntc-plugin)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION
  "device-driver plug-in for the IGNTC generator controller\n\
The device-driver plug-in for a supervision host that reads the IGNTC\n\
diesel-generator controller over a serial line with Modbus RTU, with its\n\
device profile beside it.")

set(CPACK_DEBIAN_DEVHOST_PACKAGE_NAME igntc-devhost)
set(CPACK_DEBIAN_DEVHOST_PACKAGE_SECTION misc)
# procps: the unit's ExecReload runs /bin/kill.
set(CPACK_DEBIAN_DEVHOST_PACKAGE_DEPENDS
  "igntc-plugin (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), adduser, procps")
set(CPACK_DEBIAN_DEVHOST_PACKAGE_CONTROL_EXTRA
  "${igntc_packaging}/conffiles" "${igntc_packaging}/postinst" "${igntc_packaging}/prerm"
  "${igntc_packaging}/postrm")
set(CPACK_DEBIAN_DEVHOST_DESCRIPTION
  "stand-in host for the IGNTC plug-in, run as a site service\n\
devhost loads the IGNTC plug-in as a supervision host does and polls the\n\
generator controllers listed in /etc/igntc/devhost.json over their serial\n\
lines, storing their history under /var/lib/igntc and publishing to MQTT\n\
when asked. It runs as the systemd service devhost.service. igntc-sim plays\n\
the controller; igntc-history reads the stored history.")

# dpkg names the build machine's architecture; a cross build names the target's.
if(CMAKE_CROSSCOMPILING)
  execute_process(
    COMMAND dpkg-architecture -qDEB_HOST_ARCH -t "${CMAKE_LIBRARY_ARCHITECTURE}"
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endif()

include(CPack)
