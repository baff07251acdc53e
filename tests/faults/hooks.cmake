# The fault sweep: the tool and the Python module run while the interposed library fails one
# system call at a time. Not under the sanitizers, whose runtime must come first in a process.
# The Python module is assembled in <build>/python (python/CMakeLists.txt).
if(NOT ZEVA_SANITIZE AND TARGET zeva AND ZEVA_BUILD_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_library(zevafaults MODULE ${CMAKE_CURRENT_LIST_DIR}/inject.cpp)
  target_compile_options(zevafaults PRIVATE -Wall -Wextra)
  target_link_libraries(zevafaults PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME faults_sweep
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/sweep.py
      --zeva $<TARGET_FILE:zeva> --inject $<TARGET_FILE:zevafaults>
      --python ${Python3_EXECUTABLE} --python-path ${CMAKE_BINARY_DIR}/python
      --work ${CMAKE_CURRENT_BINARY_DIR}/faults)
  set_tests_properties(faults_sweep PROPERTIES TIMEOUT 600)
endif()
