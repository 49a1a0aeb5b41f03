# Project-wide compiler settings, GoogleTest and the test registration helper.
include_guard(GLOBAL)

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)

if(WIN32)
  # ANSI (8-bit, system code page) Win32 functions throughout; Windows 7 API level.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

option(VEX_FUZZ "Build the libFuzzer targets (clang, native only)" OFF)
if(VEX_FUZZ)
  # Everything is built with the sanitizers and the fuzzer's coverage hooks; only the fuzz
  # targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VEX_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "VEX_SANITIZE is for the native build")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# GoogleTest from Debian's source package, built with whichever toolchain this tree uses.
set(VEX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VEX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

# Windows test programs run under wine64 through a small script that carries the prefix and
# the quiet Wine environment (see cmake/wine-run.sh.in).
if(WIN32 AND VEX_RUN_TESTS)
  set(VEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix the tests run in")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE
                 @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# vex_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [ENVIRONMENT <VAR=value>]
#              [FIXTURES_SETUP <fixture>] [RESOURCE_LOCK <resource>] [JAPANESE] [KEYED])
# (One environment entry at most: test discovery does not keep a list of them together. Tests
# find the project's files through tests/support/test_paths.h instead.)
# Builds a GoogleTest program and registers its cases with ctest. JAPANESE runs it with the
# Japanese ANSI code page (932) under Wine, for code whose texts come from the catalogue. KEYED
# (Windows) builds the program with the test publisher key (cmake/VexKeys.cmake) as its
# PUBLISHER_KEYS resource, so that code which reads the keys built into its program finds them.
# FIXTURES_SETUP makes every case of the program a set-up of that ctest fixture: a test that
# compares what programs of two code pages left behind requires it and runs after them.
# RESOURCE_LOCK names a place outside the cases' own folders that they write in (the build folder,
# say): tests holding one lock never run at the same time, and the win64 shards
# (tools/lib/win64-shards.sh) keep them in one shard.
function(vex_add_test)
  cmake_parse_arguments(T "JAPANESE;KEYED" "NAME;FIXTURES_SETUP;RESOURCE_LOCK"
                        "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(VEX_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  # (A build without tests makes no test keys; its test programs are only compiled, never run.)
  if(T_KEYED AND TARGET vex_test_keys_resource)
    target_link_libraries(${T_NAME} PRIVATE vex_test_keys_resource)
  endif()
  if(NOT VEX_RUN_TESTS)
    return()
  endif()
  set(env ${T_ENVIRONMENT})
  if(T_JAPANESE)
    list(APPEND env "VEX_WINE_LOCALE=ja_JP.UTF-8")
  endif()
  list(LENGTH env entries)
  if(entries GREATER 1)
    message(FATAL_ERROR "${T_NAME}: at most one environment entry (JAPANESE counts as one)")
  endif()
  # The cases' properties travel as one list, where an empty value drops out: an ENVIRONMENT
  # without a value would take the next property's name for its value (the FIXTURES_SETUP of a
  # program without JAPANESE was lost that way).
  set(properties TIMEOUT 120)
  if(env)
    list(APPEND properties ENVIRONMENT "${env}")
  endif()
  if(T_FIXTURES_SETUP)
    list(APPEND properties FIXTURES_SETUP ${T_FIXTURES_SETUP})
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  # Each case runs as a process of its own (under Wine too), so one crash fails one case.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${T_NAME}."
    PROPERTIES ${properties})
endfunction()

# vex_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <targets...>] CORPUS <seed folder>)
# A libFuzzer target of the portable core. Built only in the fuzz configuration; tools/test.sh
# runs each one briefly over a copy of its seed corpus, tools/fuzz.sh runs one for longer.
function(vex_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT VEX_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VEX_FUZZERS "${F_NAME}=${F_CORPUS}")
endfunction()

# Writes build/<config>/fuzzers.txt: one "program<TAB>seed corpus" line per fuzz target.
function(vex_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY VEX_FUZZERS)
  set(lines "")
  foreach(entry IN LISTS fuzzers)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 corpus)
    string(APPEND lines "${CMAKE_BINARY_DIR}/${name}\t${corpus}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${lines}")
endfunction()

# vex_check_program(<target> gui|console [ELEVATED])
# In the product build (i686, never run here) registers the static checks of a program: PE32 of
# the right kind, importing only Windows system DLLs. ELEVATED: the program must carry a manifest
# that Windows reads (type 24, id 1) requesting administrator rights; Wine ignores elevation, so
# this check is the only one that sees it.
function(vex_check_program target kind)
  cmake_parse_arguments(C "ELEVATED" "" "" ${ARGN})
  if(NOT WIN32 OR VEX_RUN_TESTS)
    return()
  endif()
  add_test(NAME product.${target}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-program.sh $<TARGET_FILE:${target}> ${kind}
            ${CMAKE_OBJDUMP})
  if(C_ELEVATED)
    add_test(NAME product.${target}.manifest
      COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/check-manifest.py $<TARGET_FILE:${target}>)
  endif()
endfunction()
