# The layers of the product, lowest first, and the layer of every target: the one place that
# records them. A target links, and its files include, only what lies in its own layer or below;
# cmake/check-layers.py holds the build to that (see the README's "Architecture").
include_guard(GLOBAL)

set(VEX_LAYERS core protocol messages helpers tasks window programs)

# Portable (no <windows.h> outside one platform file per OS): the shared codes, the code page
# walk, the log and error codes, bounded paths and decimals, the release's documents and name
# rules, rez archives, a download's progress with its speed, time left and their texts.
set(VEX_LAYER_core vex_codes vex_text vex_log vex_base vex_release vex_rez vex_progress vex_pace)
# Task records, cancel flags, task start, posts, settings, Win32 handle wrappers.
set(VEX_LAYER_protocol vex_protocol)
# Catalogue, error report, player-question seam.
set(VEX_LAYER_messages vex_messages)
# Files, folders and registry; the downloader; cabinets; the checks of signed releases.
set(VEX_LAYER_helpers vex_system vex_download vex_cabinet vex_trust)
# Launcher check, version check, installation, update with recovery, packing and paths.
set(VEX_LAYER_tasks vex_tasks)
# The skin; the main window, flow, game start, game settings.
set(VEX_LAYER_window vex_skin vex_shell)
# The programs.
set(VEX_LAYER_programs vexlaunch vexpatch vexrez)

# Sets `out` to the targets defined in `dir` and below.
function(vex_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vex_collect_targets(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes build/<config>/layers.txt for cmake/check-layers.py, after every target is defined:
#   layers<TAB>core;protocol;...            (lowest first)
#   target<TAB>name<TAB>layer or -<TAB>type<TAB>source folder<TAB>links<TAB>sources
# In the product build it registers the check with the static checks: that build defines every
# target of the product, and the check needs no Wine.
function(vex_write_layer_report)
  set(layer_of_target "")
  foreach(layer IN LISTS VEX_LAYERS)
    foreach(target IN LISTS VEX_LAYER_${layer})
      list(APPEND layer_of_target "${target}=${layer}")
    endforeach()
  endforeach()

  vex_collect_targets(${PROJECT_SOURCE_DIR} targets)
  string(JOIN ";" layers_line ${VEX_LAYERS})
  set(report "layers\t${layers_line}\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(layer "-")
    foreach(entry IN LISTS layer_of_target)
      if(entry MATCHES "^${target}=(.*)$")
        set(layer ${CMAKE_MATCH_1})
      endif()
    endforeach()
    get_target_property(folder ${target} SOURCE_DIR)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(name links sources)
      if(NOT ${name})
        set(${name} "")
      endif()
    endforeach()
    string(APPEND report "target\t${target}\t${layer}\t${type}\t${folder}\t${links}\t${sources}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${report}")

  if(WIN32 AND NOT VEX_RUN_TESTS)
    add_test(NAME product.layering
      COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/check-layers.py ${CMAKE_BINARY_DIR}/layers.txt
              ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
