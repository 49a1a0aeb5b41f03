# The publisher's public keys that vexlaunch carries, and the test builds' own key pairs.
#
#   VEX_PUBLISHER_KEYS   (cache, FILEPATH) the key list the launcher is built with: one key per
#                        line as 128 lowercase hex digits (tools/publisher_key.py public KEY.pem).
#                        A build that makes vexlaunch needs it, unless it is a test build (which
#                        carries its test key) or VEX_UNKEYED says otherwise.
#   VEX_SEQUENCE_FLOOR   (cache) the lowest release sequence the launcher accepts, built in beside
#                        the keys: it holds where a player's record of the highest one accepted is
#                        missing or damaged. tools/publish_game.py prints the value after a signed
#                        publish. Default 0.
#   VEX_UNKEYED          (option) build vexlaunch without keys on purpose: it then checks nothing
#                        it downloads, and says so in the build output and in its log.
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
#                           vex_carry_launcher_keys(TARGET) builds into a program with the floor
#   vex_test_keys_resource  the test key list as PUBLISHER_KEYS, for vex_add_test(... KEYED)
include_guard(GLOBAL)

set(VEX_PUBLISHER_KEYS "" CACHE FILEPATH
    "Publisher key list built into vexlaunch (tools/publisher_key.py public KEY.pem)")
set(VEX_SEQUENCE_FLOOR "0" CACHE STRING
    "Lowest release sequence vexlaunch accepts (tools/publish_game.py prints it)")
option(VEX_UNKEYED "Build vexlaunch without publisher keys: it checks nothing it downloads" OFF)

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

# A sequence number as the manifests write it: 1 to 19 digits, at most 2^63-1.
string(LENGTH "${VEX_SEQUENCE_FLOOR}" floor_digits)
if(NOT VEX_SEQUENCE_FLOOR MATCHES "^(0|[1-9][0-9]*)$" OR floor_digits GREATER 19 OR
   (floor_digits EQUAL 19 AND VEX_SEQUENCE_FLOOR STRGREATER "9223372036854775807"))
  message(FATAL_ERROR "VEX_SEQUENCE_FLOOR must be a release sequence number (0 to 2^63-1, no "
                      "leading zero), not '${VEX_SEQUENCE_FLOOR}'")
endif()

# Which list the launcher carries. A product launcher runs as administrator and fetches over
# plain HTTP: built without keys it would run whatever the host or the network path serves, so
# that takes a decision of its own.
set(launcher_keys_source "")
if(VEX_UNKEYED AND VEX_PUBLISHER_KEYS)
  message(FATAL_ERROR "VEX_UNKEYED=ON and VEX_PUBLISHER_KEYS are both set: give one of them "
                      "(-DVEX_PUBLISHER_KEYS= clears the key list)")
elseif(VEX_PUBLISHER_KEYS)
  # A wrong file stops the configuration at once; the build checks it again when it changes.
  execute_process(COMMAND python3 ${VEX_KEY_CHECK} ${VEX_PUBLISHER_KEYS}
                  RESULT_VARIABLE key_check ERROR_VARIABLE key_problems)
  if(NOT key_check EQUAL 0)
    message(FATAL_ERROR "VEX_PUBLISHER_KEYS is not a usable key list:\n${key_problems}")
  endif()
  set(launcher_keys_source ${VEX_PUBLISHER_KEYS})
elseif(WIN32 AND VEX_RUN_TESTS AND NOT VEX_UNKEYED)
  set(launcher_keys_source ${VEX_TEST_PUBLISHER_KEYS})
elseif(WIN32 AND NOT VEX_UNKEYED)
  message(FATAL_ERROR
    "vexlaunch needs the publisher's public keys: it runs as administrator and fetches its "
    "updates over plain HTTP, and without keys it checks nothing it downloads.\n"
    "Make a key pair once (keep the private key off the repository and the download host) and "
    "build with its public line:\n"
    "  tools/publisher_key.py new ~/keys/publisher.pem\n"
    "  tools/publisher_key.py public ~/keys/publisher.pem > publisher_keys.txt\n"
    "  cmake --preset win32 -DVEX_PUBLISHER_KEYS=$PWD/publisher_keys.txt\n"
    "Sign every publish with that key (tools/publish_game.py --signing-key). Only to build a "
    "launcher that checks nothing, on purpose: -DVEX_UNKEYED=ON.")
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
         CONTENT "PUBLISHER_KEYS RCDATA \"${VEX_LAUNCHER_KEYS}\"\nSEQUENCE_FLOOR RCDATA { \"${VEX_SEQUENCE_FLOOR}\" }\n")
    add_custom_target(vex_launcher_keys DEPENDS ${VEX_LAUNCHER_KEYS})
    message(STATUS "vexlaunch carries the publisher keys of ${launcher_keys_source} and accepts "
                   "no release below sequence ${VEX_SEQUENCE_FLOOR}")
  else()
    message(WARNING "vexlaunch is UNKEYED (VEX_UNKEYED=ON): it checks nothing it downloads")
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

# vex_carry_launcher_keys(<target>): builds the launcher's key list and lowest accepted sequence
# into the program as its PUBLISHER_KEYS and SEQUENCE_FLOOR resources. An unkeyed build says at
# every link that the program checks nothing. The product build checks the built program.
function(vex_carry_launcher_keys target)
  if(NOT TARGET vex_launcher_keys)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E echo
              "$<TARGET_FILE_NAME:${target}> is UNKEYED (VEX_UNKEYED=ON): it checks nothing it downloads"
      VERBATIM)
    return()
  endif()
  set(resource ${CMAKE_BINARY_DIR}/keys-resources/launcher_keys.rc)
  target_sources(${target} PRIVATE ${resource})
  set_source_files_properties(${resource} PROPERTIES
    OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/keys-resources/launcher_keys.txt)
  add_dependencies(${target} vex_launcher_keys)
  if(NOT VEX_RUN_TESTS)
    add_test(NAME product.${target}.keys
      COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/check-launcher-keys.py
              $<TARGET_FILE:${target}> ${VEX_LAUNCHER_KEYS} ${VEX_SEQUENCE_FLOOR})
  endif()
endfunction()

# vex_check_carried_launcher_keys(<patcher>): in the keyed product build, checks that the launcher
# the patcher carries (and installs) is the keyed one.
function(vex_check_carried_launcher_keys target)
  if(VEX_RUN_TESTS OR NOT TARGET vex_launcher_keys)
    return()
  endif()
  add_test(NAME product.${target}.carried_launcher_keys
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/check-launcher-keys.py --carried-by
            $<TARGET_FILE:${target}> ${VEX_LAUNCHER_KEYS} ${VEX_SEQUENCE_FLOOR})
endfunction()

# The product's configuration refuses to make a launcher without keys unless told to: checked by
# configuring it afresh in a scratch folder, without keys, then with the opt-out.
if(WIN32 AND NOT VEX_RUN_TESTS)
  add_test(NAME product.keys_required
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-keys-required.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/keys-required-check)
  set_tests_properties(product.keys_required PROPERTIES TIMEOUT 300)
endif()
