# The Python the client is built for and tested with: Debian's own
# /usr/bin/python3 unless Python_EXECUTABLE names another (a python3 earlier
# on PATH, such as a pyenv one, is not the system's and has none of its
# packages).
if(NOT Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the velcom client is built for")
endif()
set(PYBIND11_FINDPYTHON ON)
find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)

# Where the package goes under the install prefix: Debian's system layout
# (lib/python3/dist-packages) under /usr, the interpreter's local layout
# (lib/python3.X/dist-packages, on its path under /usr/local) elsewhere.
execute_process(
  COMMAND ${Python_EXECUTABLE} -c [=[
import sysconfig
names = sysconfig.get_scheme_names()
def relative(scheme):
    path = sysconfig.get_path("platlib", scheme, vars={"base": "/BASE", "platbase": "/BASE"})
    path = path.split("/BASE/", 1)[1]
    return path[len("local/"):] if scheme == "posix_local" and path.startswith("local/") else path
local = relative(sysconfig.get_default_scheme())
system = relative("deb_system") if "deb_system" in names else local
print(system + ";" + local, end="")
]=]
  OUTPUT_VARIABLE velmora_python_dirs
  RESULT_VARIABLE velmora_python_dirs_status)
if(NOT velmora_python_dirs_status EQUAL 0)
  message(FATAL_ERROR "${Python_EXECUTABLE} could not say where its packages go")
endif()
list(GET velmora_python_dirs 0 VELMORA_PYTHON_SYSTEM_DIR)
list(GET velmora_python_dirs 1 VELMORA_PYTHON_LOCAL_DIR)

# The package in the build tree: PYTHONPATH=build/python imports it.
set(VELMORA_PYTHON_PACKAGE_DIR ${CMAKE_BINARY_DIR}/python/velcom)
