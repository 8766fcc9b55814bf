# What an office installs: the install rules and the packages, a Debian
# package on Linux, a zip and an installer (msi) on Windows, all from the
# project's one version (project() in the top-level CMakeLists.txt), which
# //INFO, the manual page, the packages and jqjob.exe's version resource
# all show.
#
#   cpack --config <build>/CPackConfig.cmake   (scripts/package does both)
#
# The packages hold the users' documents only: the manual page, the
# deployment guide and the short user README (docs/README.user.md).

include(GNUInstallDirs)

# Installing (and so CPack) takes what is built and builds nothing: the
# package tests run CPack on the build folder while other tests run from
# it, and scripts/package builds everything before packing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(JQ_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(JQ_USER_README ${PROJECT_SOURCE_DIR}/docs/README.user.md)
set(JQ_GUIDE ${PROJECT_SOURCE_DIR}/docs/deployment.md)

# The Debian changelog names the version it describes; a version raised
# without an entry there would ship a package whose changelog is older
# than the package.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JQ_PACKAGING_DIR}/changelog)
file(STRINGS ${JQ_PACKAGING_DIR}/changelog JQ_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT JQ_CHANGELOG_HEAD MATCHES "^jqjob \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${JQ_CHANGELOG_HEAD}\": "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()

# Every date inside the packages is the date of the changelog's newest
# entry (its " -- name <mail>  date" line), as seconds since 1970: two
# builds of one commit, whenever they run, give the same bytes.
file(STRINGS ${JQ_PACKAGING_DIR}/changelog JQ_CHANGELOG_TRAILER REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" JQ_CHANGELOG_DATE "${JQ_CHANGELOG_TRAILER}")
execute_process(COMMAND date -u -d "${JQ_CHANGELOG_DATE}" +%s
                OUTPUT_VARIABLE JQ_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT JQ_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packaging/changelog: no date in its first \" -- \" line (\"${JQ_CHANGELOG_TRAILER}\")")
endif()

# The package build (-DJQ_PACKAGE_BUILD=ON; scripts/package and the
# package tests configure one): the program as the packages ship it.
#  - Linux: the distribution's hardening from dpkg-buildflags (stack
#    protector, _FORTIFY_SOURCE, -z relro -z now; the compiler makes PIE
#    by default). The ordinary build, which the benchmarks measure, keeps
#    its own flags.
#  - Both: no build path inside the program (-ffile-prefix-map, for the
#    debug information the build ID is computed over before the strip),
#    the changelog's date for __DATE__ and __TIME__ (the compiler reads
#    SOURCE_DATE_EPOCH), and on Windows no link time in the PE header.
# The targets are all defined by now, so the flags go on each of them.
option(JQ_PACKAGE_BUILD "Build the program as the packages ship it: hardened, reproducible" OFF)

function(jq_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    jq_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

if(JQ_PACKAGE_BUILD)
  if(WIN32)
    set(compile_flags -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
    set(link_flags -Wl,--no-insert-timestamp)
  else()
    find_program(JQ_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${JQ_DPKG_BUILDFLAGS} --get ${kind}
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(${kind} UNIX_COMMAND "${flags}")
    endforeach()
    # -Wdate-time warns of __DATE__ in the //BUILD report, which
    # SOURCE_DATE_EPOCH already makes the same in every build.
    list(REMOVE_ITEM CPPFLAGS -Wdate-time)
    set(compile_flags ${CXXFLAGS} ${CPPFLAGS})
    set(link_flags ${LDFLAGS})
  endif()
  jq_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${compile_flags})
    target_link_options(${target} PRIVATE ${link_flags})
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    if(NOT launcher)
      set(launcher)
    endif()
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                 ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${JQ_SOURCE_DATE_EPOCH} ${launcher})
  endforeach()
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
  # manual page rendered as plain text, the user README and the guide,
  # all with CR LF line ends.
  find_program(JQ_GROFF groff REQUIRED)
  set(JQ_ZIP_DOCS ${CMAKE_BINARY_DIR}/zip-docs)
  add_custom_command(
    OUTPUT ${JQ_ZIP_DOCS}/jqjob.txt ${JQ_ZIP_DOCS}/README.txt ${JQ_ZIP_DOCS}/deployment.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${JQ_GROFF} -DMAN_PAGE=${CMAKE_BINARY_DIR}/jqjob.1
            -DREADME=${JQ_USER_README} -DGUIDE=${JQ_GUIDE}
            -DOUT=${JQ_ZIP_DOCS} -P ${PROJECT_SOURCE_DIR}/cmake/windows-docs.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/jqjob.1 ${JQ_USER_README} ${JQ_GUIDE} ${PROJECT_SOURCE_DIR}/cmake/windows-docs.cmake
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
  install(FILES ${JQ_USER_README} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
  install(FILES ${JQ_GUIDE} ${JQ_PACKAGING_DIR}/copyright ${JQ_DEB_FILES}/changelog.gz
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

# Two builds of one commit give the same bytes: CPack's tools read
# SOURCE_DATE_EPOCH (packaging/cpack-options.cmake sets it), and the
# staged files take the changelog's date before they are packed.
set(CPACK_JQ_SOURCE_DATE_EPOCH ${JQ_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${JQ_PACKAGING_DIR}/cpack-options.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${JQ_PACKAGING_DIR}/cpack-staged-dates.cmake)

if(WIN32)
  # The zip holds the files with no folder around them: unpacked into
  # C:\Program Files\jqjob, as the guide says, they stand where the msi
  # puts them and where the guide's scheduled task looks.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME jqjob-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # After the zip, packaging/cpack-windows.cmake packs it again without
  # the builder's owner and times, and makes the msi beside it with wixl
  # (packaging/jqjob.wxs).
  find_program(JQ_ZIP zip)
  find_program(JQ_WIXL wixl)
  find_program(JQ_MSIBUILD msibuild)
  find_program(JQ_FAKETIME faketime)
  set(CPACK_JQ_ZIP ${JQ_ZIP})
  set(CPACK_JQ_WIXL ${JQ_WIXL})
  set(CPACK_JQ_MSIBUILD ${JQ_MSIBUILD})
  set(CPACK_JQ_FAKETIME ${JQ_FAKETIME})
  set(CPACK_JQ_WXS ${JQ_PACKAGING_DIR}/jqjob.wxs)
  set(CPACK_JQ_MSI_NAME jqjob-${PROJECT_VERSION}-x64.msi)
  set(CPACK_POST_BUILD_SCRIPTS ${JQ_PACKAGING_DIR}/cpack-windows.cmake)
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
