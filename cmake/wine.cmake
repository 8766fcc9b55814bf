# How CTest runs Windows executables on Linux: through wine, in a private
# prefix inside the build folder (so a developer's ~/.wine is never touched
# and a fresh build folder starts clean), with wine's debug channels off
# (they slow every start and bury the test output), and without a display:
# the message box of an unrecoverable error then fails at once instead of
# waiting for a click that never comes. wine-run.sh runs a program once
# more when wine failed to start it at all.
set(JQ_WINE /usr/lib/wine/wine64 CACHE FILEPATH "wine binary that runs the Windows executables")
set(JQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "wine prefix of this build folder")
set(CMAKE_CROSSCOMPILING_EMULATOR
    sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=${JQ_WINEPREFIX} WINEDEBUG=-all ${JQ_WINE})
