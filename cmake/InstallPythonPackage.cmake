# Installs the Python package zeva; run by cmake --install, after the install rule of
# python/CMakeLists.txt has set ZEVA_PYTHON (the interpreter the package is built for),
# ZEVA_PYTHON_VERSION, ZEVA_PYTHON_DIR (the folder asked for, or empty), ZEVA_PYTHON_FILES (the pure Python
# files) and ZEVA_PYTHON_MODULE (the extension).
#
# The folder is chosen for the prefix of this installation, which `cmake --install --prefix`
# may have changed since the build was configured: a site folder below the prefix that the
# interpreter searches (the shortest, and of those the one it searches first:
# /usr/lib/python3/dist-packages for /usr on Debian, the user's site folder for ~/.local,
# ...), else lib/pythonX.Y/site-packages, where a virtual environment
# whose folder is the prefix, or an interpreter installed in the prefix, looks.
set(searched FALSE)
if(ZEVA_PYTHON_DIR STREQUAL "")
  execute_process(
    COMMAND "${ZEVA_PYTHON}" -c [[
import os, site, sys
prefix = os.path.realpath(sys.argv[1])
folders = sys.path + getattr(site, "getsitepackages", list)() + [site.getusersitepackages()]
found = []
for order, folder in enumerate(folders):
    folder = os.path.realpath(folder)
    if os.path.basename(folder) not in ("site-packages", "dist-packages"):
        continue
    try:
        rel = os.path.relpath(folder, prefix)
    except ValueError:  # another drive
        continue
    if rel != os.curdir and not rel.startswith(os.pardir):
        found.append((len(rel.split(os.sep)), order, rel.replace(os.sep, "/")))
print(min(found)[2] if found else "")
]] "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE ZEVA_PYTHON_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zeva: ${ZEVA_PYTHON} does not run (${rc}): cannot choose the folder of the Python package")
  endif()
  if(ZEVA_PYTHON_DIR STREQUAL "")
    set(ZEVA_PYTHON_DIR "lib/python${ZEVA_PYTHON_VERSION}/site-packages")
  else()
    set(searched TRUE)
  endif()
endif()
if(IS_ABSOLUTE "${ZEVA_PYTHON_DIR}")
  set(dir "${ZEVA_PYTHON_DIR}")
else()
  set(dir "${CMAKE_INSTALL_PREFIX}/${ZEVA_PYTHON_DIR}")
endif()

file(INSTALL DESTINATION "${dir}/zeva" TYPE FILE FILES ${ZEVA_PYTHON_FILES})
file(INSTALL DESTINATION "${dir}/zeva" TYPE MODULE FILES "${ZEVA_PYTHON_MODULE}")
if(searched)
  message(STATUS "zeva: the Python package is in ${dir}, where ${ZEVA_PYTHON} finds it")
else()
  message(STATUS "zeva: the Python package is in ${dir}; "
    "PYTHONPATH=${dir} makes ${ZEVA_PYTHON} (Python ${ZEVA_PYTHON_VERSION}) find it")
endif()
