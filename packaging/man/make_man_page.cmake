# Writes the gzipped manual page of one program from its --help, with help2man, and the
# sections of man/<name>.h2m where that file exists.
#   cmake -DPROGRAM=<path> -DNAME=<name> -DVERSION=<v> -DSUMMARY=<text> -DOUTPUT=<file.1.gz> -P ...
set(include_option)
# Makefile generators, unlike Ninja, do not make the folder of a custom command's output.
get_filename_component(output_folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_folder})
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${NAME}.h2m)
    set(include_option --include=${CMAKE_CURRENT_LIST_DIR}/${NAME}.h2m)
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            help2man --no-info --no-discard-stderr --version-string=${VERSION}
            --name=${SUMMARY} ${include_option} --output=${OUTPUT}.tmp ${PROGRAM}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${NAME}")
endif()
# -n: no name or time stamp in the archive, so that every build gives the same bytes.
execute_process(COMMAND gzip -9n -f ${OUTPUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${NAME}")
endif()
file(RENAME ${OUTPUT}.tmp.gz ${OUTPUT})
