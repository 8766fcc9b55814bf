# How CTest runs Windows executables on Linux: through wine, in a private
# prefix inside the build folder (so a developer's ~/.wine is never touched
# and a fresh build folder starts clean), with wine's debug channels off
# (they slow every start and bury the test output).
set(JQ_WINE /usr/lib/wine/wine64 CACHE FILEPATH "wine binary that runs the Windows executables")
set(JQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "wine prefix of this build folder")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${JQ_WINEPREFIX} WINEDEBUG=-all ${JQ_WINE})
