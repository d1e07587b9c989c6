# The Debian package: `cmake --build build --target package` makes tessary_VERSION_amd64.deb
# from the install rules beside the targets (the window and tessary-cli in /usr/bin, the
# desktop entry and its icon).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "Tessary maintainers <maintainers@users.noreply.c-seed-f3da8ccf.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects places and converts coordinates of Chinese web maps")
set(CPACK_PACKAGE_DESCRIPTION "Tessary collects places (names, addresses, coordinates, \
categories) from the Baidu, Amap and Tencent map services, converts coordinates between their \
systems, online or offline with the published formulas, and turns coordinates into addresses. \
It writes the results as Excel workbooks, CSV, GeoJSON, KML, Shapefile and GeoPackage. A \
window (tessary) and a \
command line (tessary-cli).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# The libraries' packages come from dpkg-shlibdeps. What the program loads or needs without
# linking to it is named here: Qt's translations of its own dialogs (read from Qt's
# translations folder), a face with Chinese letters for every text of the window, and the
# certificates that the services' https addresses are checked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk, ca-certificates")
include(CPack)

# The package, unpacked, runs: its command line and its window.
if(TESSARY_TESTS AND TARGET tessary)
  add_test(NAME package.UnpackedProgramRuns
    COMMAND ${CMAKE_SOURCE_DIR}/tests/package/unpacked_program_runs.sh ${CMAKE_CPACK_COMMAND}
            ${CMAKE_BINARY_DIR} $<TARGET_FILE:tessary-cli>)
  # cpack reads the build tree: not while a test builds in it.
  set_tests_properties(package.UnpackedProgramRuns PROPERTIES TIMEOUT 600 RESOURCE_LOCK build_tree)
endif()
