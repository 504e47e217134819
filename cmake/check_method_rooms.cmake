# cmake -DROOMS=<folder>;<folder>... -P check_method_rooms.cmake: fails when a source of the
# method rooms starts a thread, locks, keeps state per thread, or reads or changes the machine or
# the process (/proc, cgroups, CPU affinity, malloc_trim, OpenCV's thread count, the system's
# answers, FFmpeg's log). That work belongs in tracker/runtime/.
set(forbidden "std::thread" "std::async" "std::mutex" "<thread>" "<mutex>" "pthread_"
    "sched_getaffinity" "sched_setaffinity" "hardware_concurrency" "malloc_trim" "/proc/"
    "cgroup" "setNumThreads" "getrlimit" "sysconf" "thread_local" "av_log_set_callback" "dlsym"
    "dladdr")
set(found)
foreach(room IN LISTS ROOMS)
    file(GLOB sources ${room}/*.h ${room}/*.cpp)
    foreach(source IN LISTS sources)
        file(READ ${source} text)
        foreach(word IN LISTS forbidden)
            string(FIND "${text}" "${word}" at)
            if(NOT at EQUAL -1)
                list(APPEND found "${source}: ${word}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "platform or thread code in a method room (move it to tracker/runtime/):\n  ${found}")
endif()
message(STATUS "no platform or thread code in ${ROOMS}")
