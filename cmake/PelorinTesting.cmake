# Screenshot scenes (pictures of screens for people to look at) run in the plain
# tree only: the sanitizer tree spends its time on the tests that drive the same
# code with assertions, not on a second copy of the pictures.
if(PELORIN_SANITIZE)
  set(PELORIN_RUN_SCREENSHOT_SCENES OFF)
else()
  set(PELORIN_RUN_SCREENSHOT_SCENES ON)
endif()

# pelorin_add_test(<name> LABEL <unit|integration|ui|wine> SOURCES ... [LIBS ...] [ENV ...] [FIXTURES ...]
#                  [RUN_IN ...] [SCREENSHOT_SCENE])
# One GoogleTest executable registered as one ctest test with its label. A
# SCREENSHOT_SCENE is defined everywhere but built and run only where
# PELORIN_RUN_SCREENSHOT_SCENES is on. RUN_IN is a command the test binary
# runs under (the calls' network namespace: ${PELORIN_CALLS_NETNS_RUN}).
function(pelorin_add_test name)
  cmake_parse_arguments(T "SCREENSHOT_SCENE" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;FIXTURES;RUN_IN" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT PELORIN_WINDOWS_CROSS)
    target_link_libraries(${name} PRIVATE testing_deliver_posted_events)
  endif()
  if(T_SCREENSHOT_SCENE AND NOT PELORIN_RUN_SCREENSHOT_SCENES)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(T_RUN_IN)
    add_test(NAME ${name} COMMAND ${T_RUN_IN} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env ${T_ENV})
  if(T_LABEL STREQUAL "ui")
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
  if(T_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# pelorin_add_fuzz_target(<name> SOURCES ... [LIBS ...] CORPUS <folders of seeds>...
#                         [SECONDS <n>] [ARGS <libFuzzer flags>...])
# A libFuzzer target, built only in the linux-fuzz tree (PELORIN_FUZZ). ctest
# runs it for SECONDS, else PELORIN_FUZZ_SECONDS (label fuzz), over a working
# corpus in the build tree and the seeds. libFuzzer writes new inputs to the
# first folder it is given, so the working corpus comes first and the seed
# folders in the repository are only read. ARGS (flags only) come after the
# defaults, so they override them.
set(PELORIN_FUZZ_SECONDS 30 CACHE STRING "How long ctest runs each fuzz target")
function(pelorin_add_fuzz_target name)
  if(NOT PELORIN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS;ARGS;CORPUS" ${ARGN})
  set(seconds ${PELORIN_FUZZ_SECONDS})
  if(F_SECONDS)
    set(seconds ${F_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/fuzz)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(pelorin_fuzz_targets ${name})
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${seconds} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${work}/artifacts/ ${F_ARGS} ${work}/corpus ${F_CORPUS})
  math(EXPR timeout "${seconds} + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()
