# Configures tests/consumer, which adds the project with add_subdirectory, and compiles its one source with
# the command CMake made for it: the flags come from the targets' usage requirements alone.
# Run as: cmake -DSOURCE_DIR=<project root> -DBINARY_DIR=<scratch folder> -DGENERATOR=<generator> -P check_consumer.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${BINARY_DIR} -G ${GENERATOR}
                        -DKELDRO_SOURCE_DIR=${SOURCE_DIR} -DBUILD_TESTING=OFF
                RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "The consumer project does not configure:\n${output}")
endif()

file(READ ${BINARY_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON file GET "${commands}" ${index} file)
    if(file MATCHES "tests/consumer/consumer.cpp$")
        string(JSON command GET "${commands}" ${index} command)
        string(JSON directory GET "${commands}" ${index} directory)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "No compile command for the consumer's source")
endif()

separate_arguments(command UNIX_COMMAND "${command}")
execute_process(COMMAND ${command} WORKING_DIRECTORY ${directory}
                RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "The consumer's source does not compile against the project's headers:\n${output}")
endif()
message(STATUS "A project that adds this one with add_subdirectory compiles against its headers.")
