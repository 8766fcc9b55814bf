# What an office installs: the install rules and the two packages, a
# Debian package on Linux and a zip on Windows, both from the project's one
# version (project() in the top-level CMakeLists.txt), which //INFO, the
# manual page, the package and jqjob.exe's version resource all show.
#
#   cpack --config <build>/CPackConfig.cmake   (scripts/package does both)

include(GNUInstallDirs)

# Installing (and so CPack) takes what is built and builds nothing: the
# package tests run CPack on the build folder while other tests run from
# it, and scripts/package builds everything before packing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(JQ_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The Debian changelog names the version it describes; a version raised
# without an entry there would ship a package whose changelog is older
# than the package.
file(STRINGS ${JQ_PACKAGING_DIR}/changelog JQ_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT JQ_CHANGELOG_HEAD MATCHES "^jqjob \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${JQ_CHANGELOG_HEAD}\": "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()

# Folders 0755 whatever the umask of the build, as Debian wants them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

configure_file(${PROJECT_SOURCE_DIR}/docs/jqjob.1.in ${CMAKE_BINARY_DIR}/jqjob.1 @ONLY)

# On Windows everything sits in one folder, the program at its top.
if(WIN32)
  install(TARGETS jqjob RUNTIME DESTINATION .)
else()
  install(TARGETS jqjob RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(WIN32)
  # Everything sits beside jqjob.exe, as text files Notepad reads: the
  # manual page rendered as plain text and the Markdown files, all with
  # CR LF line ends.
  find_program(JQ_GROFF groff REQUIRED)
  set(JQ_ZIP_DOCS ${CMAKE_BINARY_DIR}/zip-docs)
  add_custom_command(
    OUTPUT ${JQ_ZIP_DOCS}/jqjob.txt ${JQ_ZIP_DOCS}/README.txt ${JQ_ZIP_DOCS}/deployment.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${JQ_GROFF} -DMAN_PAGE=${CMAKE_BINARY_DIR}/jqjob.1
            -DREADME=${PROJECT_SOURCE_DIR}/README.md -DGUIDE=${PROJECT_SOURCE_DIR}/docs/deployment.md
            -DOUT=${JQ_ZIP_DOCS} -P ${PROJECT_SOURCE_DIR}/cmake/windows-docs.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/jqjob.1 ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/deployment.md
            ${PROJECT_SOURCE_DIR}/cmake/windows-docs.cmake
    COMMENT "Windows text files of the zip")
  add_custom_target(jq_zip_docs ALL DEPENDS ${JQ_ZIP_DOCS}/jqjob.txt)
  install(FILES ${JQ_ZIP_DOCS}/jqjob.txt ${JQ_ZIP_DOCS}/README.txt ${JQ_ZIP_DOCS}/deployment.txt
          DESTINATION .)
else()
  # Debian keeps manual pages and changelogs compressed, with no time stamp
  # in the gzip header so that two builds give the same bytes.
  set(JQ_DEB_FILES ${CMAKE_BINARY_DIR}/deb-files)
  add_custom_command(
    OUTPUT ${JQ_DEB_FILES}/jqjob.1.gz ${JQ_DEB_FILES}/changelog.gz
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/gzip-n.sh ${CMAKE_BINARY_DIR}/jqjob.1 ${JQ_DEB_FILES}/jqjob.1.gz
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/gzip-n.sh ${JQ_PACKAGING_DIR}/changelog ${JQ_DEB_FILES}/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/jqjob.1 ${JQ_PACKAGING_DIR}/changelog ${PROJECT_SOURCE_DIR}/cmake/gzip-n.sh
    COMMENT "Compressed manual page and changelog")
  add_custom_target(jq_deb_files ALL DEPENDS ${JQ_DEB_FILES}/jqjob.1.gz)
  install(FILES ${JQ_DEB_FILES}/jqjob.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/deployment.md
                ${JQ_PACKAGING_DIR}/copyright ${JQ_DEB_FILES}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME jqjob)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the jqjob authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${JQ_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
    "jqjob opens the print-order table jq.dbf of its current folder, shared\n"
    "with the other workstations that use it over a file share, and sets the\n"
    "numeric field KOPIE to 2 wherever it holds 1 or less, locking each record\n"
    "while it writes it. It shows the count in a framed window on a text\n"
    "terminal and also runs unattended, from cron or a systemd timer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# Release packages carry no debug information; the build folder keeps its
# own (RelWithDebInfo) binaries for debugging.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME jqjob-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(JQ_PACKAGE_MAINTAINER "jqjob maintainers <jqjob@example.org>"
      CACHE STRING "the Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JQ_PACKAGE_MAINTAINER}")
  # Depends computed from the binary by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
