# Writes buildInfo.txt: "BUILD: <commit count>" and "GIT_DESCRIBE: <describe>".
# Run at every build with -DSOURCE_DIR=... -DOUTPUT=...; the file changes (and
# the data archive is packed again) only when the values do.
execute_process(COMMAND /usr/bin/git rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND /usr/bin/git describe --always --tags --dirty WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT build)
  set(build 0)
endif()
if(NOT describe)
  set(describe unknown)
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "BUILD: ${build}\nGIT_DESCRIBE: ${describe}\n" @ONLY)
