# The flight core stands on its own: its folders include nothing from the window's folders and no widget
# header, and no program folder starts threads of its own or leaves without running its destructors.
# Run as: cmake -DSOURCE_DIR=<project root> -P check_layers.cmake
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

# The link moves bytes: which device it opens is its caller's choice, so it knows nothing of the practice controller.
file(GLOB_RECURSE link_sources "${SOURCE_DIR}/link/*.h" "${SOURCE_DIR}/link/*.cpp")
foreach(source IN LISTS link_sources)
    file(STRINGS "${source}" includes REGEX "^#include \"practice/")
    foreach(line IN LISTS includes)
        list(APPEND failures "${source}: ${line}")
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
message(STATUS "The core includes nothing from the window, the link nothing of the practice controller; no program "
               "folder starts threads of its own.")
