# The publisher's public keys that vexlaunch carries, and the test builds' own key pairs.
#
#   VEX_PUBLISHER_KEYS   (cache, FILEPATH) the key list the launcher is built with: one key per
#                        line as 128 lowercase hex digits (tools/publisher_key.py public KEY.pem).
#                        Empty: the product is unkeyed, and a test build carries its test key.
#
# Test builds (VEX_RUN_TESTS) make their key pairs at build time with openssl, in
# build/<config>/test-keys/ (never committed; the target vex_test_keys):
#   VEX_TEST_PUBLISHER_PEM   publisher.pem        private; test releases are signed with it
#   VEX_TEST_PUBLISHER_KEYS  publisher_keys.txt   its public line: the test launcher's key list
#   VEX_TEST_OTHER_PEM       other.pem            a second key, "signed by someone else"
#   VEX_TEST_OTHER_KEYS      other_keys.txt       its public line
#
# Windows targets:
#   vex_launcher_keys       the checked key list of vexlaunch (only in a keyed build), which
#                           vex_carry_launcher_keys(TARGET) builds into a program
#   vex_test_keys_resource  the test key list as PUBLISHER_KEYS, for vex_add_test(... KEYED)
include_guard(GLOBAL)

set(VEX_PUBLISHER_KEYS "" CACHE FILEPATH
    "Publisher key list built into vexlaunch (empty: unkeyed product; test builds carry their test key)")

set(VEX_KEY_CHECK ${PROJECT_SOURCE_DIR}/cmake/check-publisher-keys.py)
set(VEX_TEST_KEYS_DIR ${CMAKE_BINARY_DIR}/test-keys)
set(VEX_TEST_PUBLISHER_PEM ${VEX_TEST_KEYS_DIR}/publisher.pem)
set(VEX_TEST_OTHER_PEM ${VEX_TEST_KEYS_DIR}/other.pem)
set(VEX_TEST_PUBLISHER_KEYS ${VEX_TEST_KEYS_DIR}/publisher_keys.txt)
set(VEX_TEST_OTHER_KEYS ${VEX_TEST_KEYS_DIR}/other_keys.txt)

if(VEX_RUN_TESTS AND NOT VEX_FUZZ)
  # Made once per build folder: every signed test fixture of the build is made from these.
  add_custom_command(
    OUTPUT ${VEX_TEST_PUBLISHER_PEM} ${VEX_TEST_OTHER_PEM} ${VEX_TEST_PUBLISHER_KEYS}
           ${VEX_TEST_OTHER_KEYS}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make-test-keys.py ${VEX_TEST_KEYS_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make-test-keys.py
            ${PROJECT_SOURCE_DIR}/tools/publisher_key.py
    COMMENT "Making the test key pairs with openssl")
  add_custom_target(vex_test_keys ALL
    DEPENDS ${VEX_TEST_PUBLISHER_PEM} ${VEX_TEST_OTHER_PEM} ${VEX_TEST_PUBLISHER_KEYS}
            ${VEX_TEST_OTHER_KEYS})
endif()

# Which list the launcher carries.
set(launcher_keys_source "")
if(VEX_PUBLISHER_KEYS)
  # A wrong file stops the configuration at once; the build checks it again when it changes.
  execute_process(COMMAND python3 ${VEX_KEY_CHECK} ${VEX_PUBLISHER_KEYS}
                  RESULT_VARIABLE key_check ERROR_VARIABLE key_problems)
  if(NOT key_check EQUAL 0)
    message(FATAL_ERROR "VEX_PUBLISHER_KEYS is not a usable key list:\n${key_problems}")
  endif()
  set(launcher_keys_source ${VEX_PUBLISHER_KEYS})
elseif(WIN32 AND VEX_RUN_TESTS)
  set(launcher_keys_source ${VEX_TEST_PUBLISHER_KEYS})
endif()

if(WIN32)
  set(keys_resources ${CMAKE_BINARY_DIR}/keys-resources)
  if(launcher_keys_source)
    # The resource takes the checked copy, so a key list spoilt after configuration stops the
    # build too, and a changed list rebuilds the launcher.
    set(VEX_LAUNCHER_KEYS ${keys_resources}/launcher_keys.txt)
    add_custom_command(
      OUTPUT ${VEX_LAUNCHER_KEYS}
      COMMAND python3 ${VEX_KEY_CHECK} ${launcher_keys_source} ${VEX_LAUNCHER_KEYS}
      DEPENDS ${launcher_keys_source} ${VEX_KEY_CHECK}
      COMMENT "Checking the publisher keys the launcher carries")
    file(CONFIGURE OUTPUT ${keys_resources}/launcher_keys.rc
         CONTENT "PUBLISHER_KEYS RCDATA \"${VEX_LAUNCHER_KEYS}\"\n")
    add_custom_target(vex_launcher_keys DEPENDS ${VEX_LAUNCHER_KEYS})
    message(STATUS "vexlaunch carries the publisher keys of ${launcher_keys_source}")
  else()
    message(STATUS "vexlaunch is unkeyed (VEX_PUBLISHER_KEYS is empty)")
  endif()

  if(VEX_RUN_TESTS)
    file(CONFIGURE OUTPUT ${keys_resources}/test_keys.rc
         CONTENT "PUBLISHER_KEYS RCDATA \"${VEX_TEST_PUBLISHER_KEYS}\"\n")
    add_library(vex_test_keys_resource OBJECT ${keys_resources}/test_keys.rc)
    set_source_files_properties(${keys_resources}/test_keys.rc PROPERTIES
      OBJECT_DEPENDS ${VEX_TEST_PUBLISHER_KEYS})
    add_dependencies(vex_test_keys_resource vex_test_keys)
  endif()
endif()

# vex_carry_launcher_keys(<target>): builds the launcher's key list into the program as its
# PUBLISHER_KEYS resource; nothing in an unkeyed build.
function(vex_carry_launcher_keys target)
  if(NOT TARGET vex_launcher_keys)
    return()
  endif()
  set(resource ${CMAKE_BINARY_DIR}/keys-resources/launcher_keys.rc)
  target_sources(${target} PRIVATE ${resource})
  set_source_files_properties(${resource} PROPERTIES
    OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/keys-resources/launcher_keys.txt)
  add_dependencies(${target} vex_launcher_keys)
endfunction()
