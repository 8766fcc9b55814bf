# Run by CPack once it has installed the files into its staging folder and
# before it packs them (CPACK_PRE_BUILD_SCRIPTS): every staged file and
# folder takes the changelog's date, so the archives record no time of
# the build.
execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @${CPACK_JQ_SOURCE_DATE_EPOCH} {} +
                COMMAND_ERROR_IS_FATAL ANY)
