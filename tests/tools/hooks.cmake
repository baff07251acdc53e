# The tool tests run the built zeva program: they get its path and are built after it.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB ZEVA_TOOL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(src ${ZEVA_TOOL_TESTS})
  get_filename_component(name ${src} NAME_WE)
  if(TARGET zeva)
    target_compile_definitions(test_tools_${name} PRIVATE ZEVA_TOOL_PATH="$<TARGET_FILE:zeva>")
    add_dependencies(test_tools_${name} zeva)
  endif()
  target_link_libraries(test_tools_${name} PRIVATE nlohmann_json::nlohmann_json)
  if(NOT WIN32)
    target_link_libraries(test_tools_${name} PRIVATE util)  # forkpty
  endif()
endforeach()
# The formatting helpers are tested on their own, compiled from the tool's sources.
if(TARGET test_tools_TextOut)
  target_sources(test_tools_TextOut PRIVATE ${PROJECT_SOURCE_DIR}/tools/zeva/TextOut.cpp)
  target_include_directories(test_tools_TextOut PRIVATE ${PROJECT_SOURCE_DIR}/tools/zeva)
endif()
