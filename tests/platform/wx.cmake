# The real-window runtime, tested against an X server: CTest runs the whole program on a virtual
# display of its own (one server for all cases), so the cases are not discovered one by one. The message-box case
# answers the toolkit's dialog with xdotool and is skipped without it.
add_executable(wx_runtime_tests wx_runtime_test.cpp)
target_link_libraries(wx_runtime_tests PRIVATE corvanta_platform_wx_testing corvanta_forms corvanta_sandbox GTest::gtest corvanta_warnings)
target_compile_definitions(wx_runtime_tests PRIVATE
  CORVANTA_TEST_ARTIFACTS="${CMAKE_BINARY_DIR}/test-artifacts"
  CORVANTA_SCANNER_BURST="$<TARGET_FILE:scanner_burst>")
add_dependencies(wx_runtime_tests scanner_burst)

add_test(NAME wx_runtime_tests
  COMMAND ${CORVANTA_TEST_LAUNCHER} ${PROJECT_SOURCE_DIR}/tests/run_with_xvfb.sh $<TARGET_FILE:wx_runtime_tests>)
# Real-window tests take turns: each one's timings stay those of a quiet display.
set_tests_properties(wx_runtime_tests PROPERTIES TIMEOUT 180 LABELS wx RESOURCE_LOCK real_windows)
