# Programs of this tree built for the build host itself, for the Windows configurations' tests
# and demo: they publish a sample game (its rez archives are packed by the same rez code the
# launcher carries) while the launcher under test runs under Wine.
include_guard(GLOBAL)
include(ExternalProject)

set(VEX_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(VEX_HOST_VEXREZ ${VEX_HOST_TOOLS_DIR}/vexrez)

# The host build knows nothing of the cross toolchain: it is a plain native configuration of
# the same sources, optimised, without tests, of which only vexrez is built.
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VEX_HOST_TOOLS_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVEX_RUN_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target vexrez
  BUILD_BYPRODUCTS ${VEX_HOST_VEXREZ}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  EXCLUDE_FROM_ALL OFF)
