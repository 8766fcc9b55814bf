# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
# The archive writers and the Debian generator take their times from
# SOURCE_DATE_EPOCH where it is set: the changelog's date.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_JQ_SOURCE_DATE_EPOCH})
