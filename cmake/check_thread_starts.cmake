# cmake -DTOP=<source folder> -P check_thread_starts.cmake: fails when a program or library source
# starts a thread, or runs work asynchronously, other than through common/executor.h, the one way
# to run work in parallel. Tests, benches and fuzzers may start their own.
cmake_policy(SET CMP0057 NEW)
set(allowed
    common/executor.h
    common/executor.cpp)
set(pattern "std::j?thread[^:a-z_]|std::async|\\.detach\\(\\)|pthread_create|QThread|QtConcurrent")
set(found)
foreach(room IN ITEMS common tracker tools subpopulations testsupport)
    file(GLOB_RECURSE sources RELATIVE ${TOP} ${TOP}/${room}/*.h ${TOP}/${room}/*.cpp)
    foreach(source IN LISTS sources)
        if(source MATCHES "/tests/" OR source IN_LIST allowed)
            continue()
        endif()
        file(STRINGS ${TOP}/${source} lines REGEX "${pattern}")
        foreach(line IN LISTS lines)
            string(STRIP "${line}" line)
            string(REPLACE ";" "," line "${line}")
            list(APPEND found "${source}: ${line}")
        endforeach()
    endforeach()
endforeach()
if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "threads started outside common/executor.h (use TaskGroup or startTask):\n  ${found}")
endif()
message(STATUS "every thread is started by the executor")
