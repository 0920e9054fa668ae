# The flight core stands on its own: its folders include nothing from the window's folders and no widget
# header, they include each other in one direction only (the table below), and no program folder starts threads of its own or leaves without running its destructors.
# Run as: cmake -DSOURCE_DIR=<project root> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(core_folders i18n link commands coding flight practice fly)
set(program_folders ${core_folders} window app)
set(failures "")

foreach(folder IN LISTS core_folders)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^#include")
        foreach(line IN LISTS includes)
            if(line MATCHES "\"(window|app)/" OR line MATCHES "<Q(Widget|Application|MainWindow|PushButton|Label|Dialog)")
                list(APPEND failures "${source}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

# Which core folder may include which: each only from those before it, so no two lean on each other. The link
# moves bytes and knows nothing of the practice controller, whose device it is handed; the commands know what a
# press sends and what it does to the drone; the command list is made of commands; the practice controller
# answers commands over a link; the flight session flies lists over links; keldro-fly is a client of it all.
set(may_include_i18n "")
set(may_include_link "")
set(may_include_commands i18n)
set(may_include_coding i18n commands)
set(may_include_practice i18n link commands)
set(may_include_flight i18n link commands coding practice)
set(may_include_fly i18n link commands coding practice flight)
foreach(folder IN LISTS core_folders)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^#include \"[a-z_0-9]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([a-z_0-9]+)/.*" "\\1" included "${line}")
            if(included IN_LIST core_folders AND NOT included STREQUAL folder
               AND NOT included IN_LIST may_include_${folder})
                list(APPEND failures "${source}: ${line} (${folder} may include ${may_include_${folder}})")
            endif()
        endforeach()
    endforeach()
endforeach()

foreach(folder IN LISTS program_folders)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "std::thread|detach\\(\\)|quick_exit")
        foreach(line IN LISTS lines)
            list(APPEND failures "${source}: ${line}")
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Layering broken:\n${text}")
endif()
message(STATUS "The core includes nothing from the window and its folders include each other one way only; no "
               "program folder starts threads of its own.")
