# Run by CPack after it made the Windows zip (CPACK_POST_BUILD_SCRIPTS),
# from the same staged files (the stripped jqjob.exe and its text files):
#
# 1. The zip packed again by Info-ZIP's zip, its members sorted by name,
#    without extra fields (-X): CPack's archive writer records the
#    builder's user and group ids and the file times in them, which two
#    builds need not share. The DOS times left are the staged files',
#    the changelog's date, read in UTC.
# 2. The msi, jqjob-<version>-x64.msi beside the zip, with its checksum
#    file: wixl builds it from packaging/jqjob.wxs. wixl stamps the
#    summary information with the clock's time and a random package code,
#    so it runs under faketime at the changelog's date, and msibuild then
#    sets the package code: a UUID made from the version and the files, new
#    for every other content, the same for the same.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
foreach(tool ZIP WIXL MSIBUILD FAKETIME)
  if(NOT CPACK_JQ_${tool})
    string(TOLOWER ${tool} name)
    message(FATAL_ERROR "the Windows packages need ${name} (Debian packages zip, wixl, msitools, faketime; "
                        "scripts/package installs them); configure again once it is there")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${staged} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: ${status}\n${out}")
  endif()
endfunction()

file(GLOB names RELATIVE ${staged} ${staged}/*)
list(SORT names)

list(GET CPACK_PACKAGE_FILES 0 zip)
file(REMOVE ${zip})
run(${CMAKE_COMMAND} -E env TZ=UTC ${CPACK_JQ_ZIP} -X -D -q -9 ${zip} ${names})

file(STRINGS ${CPACK_JQ_WXS} upgrade_line REGEX "UpgradeCode=\"[-0-9A-F]+\"")
string(REGEX REPLACE ".*UpgradeCode=\"([-0-9A-F]+)\".*" "\\1" upgrade_code "${upgrade_line}")
string(UUID product_code NAMESPACE ${upgrade_code} NAME "jqjob ${CPACK_PACKAGE_VERSION}" TYPE SHA1 UPPER)
set(contents "${CPACK_PACKAGE_VERSION}")
foreach(name IN LISTS names)
  file(SHA256 ${staged}/${name} hash)
  string(APPEND contents " ${name}=${hash}")
endforeach()
string(UUID package_code NAMESPACE ${upgrade_code} NAME "${contents}" TYPE SHA1 UPPER)

set(ENV{SOURCE_DATE_EPOCH} ${CPACK_JQ_SOURCE_DATE_EPOCH})
string(TIMESTAMP build_time "%Y-%m-%d %H:%M:%S" UTC)
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_JQ_MSI_NAME})
file(REMOVE ${msi})
run(${CMAKE_COMMAND} -E env TZ=UTC ${CPACK_JQ_FAKETIME} "${build_time}"
    ${CPACK_JQ_WIXL} --arch x64 --output ${msi}
    --define Version=${CPACK_PACKAGE_VERSION} --define ProductCode=${product_code}
    --define "Manufacturer=${CPACK_PACKAGE_VENDOR}" "--define=Summary=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}"
    ${CPACK_JQ_WXS})
# (Not through run(): its argument list would split the template "x64;1033".)
execute_process(COMMAND ${CPACK_JQ_MSIBUILD} ${msi} -s jqjob "${CPACK_PACKAGE_VENDOR}" "x64;1033" "{${package_code}}"
                COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${msi} hash)
file(WRITE ${msi}.sha256 "${hash}  ${CPACK_JQ_MSI_NAME}\n")
message(STATUS "- package: ${msi} generated.")
