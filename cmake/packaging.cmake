# Installing the two executables (desktop/ installs the menu entry, icons and metainfo),
# and a Debian package of all of it. Library dependencies come from dpkg-shlibdeps; what
# the application loads without linking it (QML modules, Qt plugins, fonts) comes from
# scripts/runtime-packages, the list scripts/setup-deps installs.
include(GNUInstallDirs)
install(TARGETS larkspire-duzi duzi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/runtime-packages LK_RUNTIME_PACKAGES REGEX "^[a-z0-9]")
list(JOIN LK_RUNTIME_PACKAGES ", " LK_RUNTIME_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspire-duzi)
set(CPACK_PACKAGE_VENDOR "Larkspire")
set(CPACK_PACKAGE_CONTACT "Larkspire Duzi developers <duzi@larkspire.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send files to nearby devices on the local network")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LK_RUNTIME_DEPENDS}")
include(CPack)
