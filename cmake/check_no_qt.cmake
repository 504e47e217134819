# cmake -DBINARY=<file> -P check_no_qt.cmake: fails when <file> needs a Qt library at run time.
# The binary is linked without --as-needed (see kestrin_without_qt), so every library on its
# link line is listed, used or not.
execute_process(COMMAND readelf -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d ${BINARY} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed MATCHES "libstdc\\+\\+")
    message(FATAL_ERROR "no libstdc++ among the libraries ${BINARY} needs: ${needed}")
endif()
string(REGEX MATCHALL "libQt[0-9A-Za-z_]*" qt "${needed}")
if(qt)
    message(FATAL_ERROR "${BINARY} is linked against ${qt}")
endif()
message(STATUS "${BINARY} needs: ${needed}")
