# The real-window runtime, tested against an X server: CTest runs the whole program inside xvfb-run
# (one server for all cases), so the cases are not discovered one by one. The message-box case
# answers the toolkit's dialog with xdotool and is skipped without it.
add_executable(wx_runtime_tests wx_runtime_test.cpp)
target_link_libraries(wx_runtime_tests PRIVATE corvanta_platform_wx corvanta_sandbox GTest::gtest corvanta_warnings)
target_compile_definitions(wx_runtime_tests PRIVATE
  CORVANTA_TEST_ARTIFACTS="${CMAKE_BINARY_DIR}/test-artifacts")

find_program(CORVANTA_XVFB_RUN xvfb-run)
if(CORVANTA_XVFB_RUN)
  add_test(NAME wx_runtime_tests
    COMMAND ${CORVANTA_XVFB_RUN} -a -s "-screen 0 1366x768x24" $<TARGET_FILE:wx_runtime_tests>)
else()
  message(STATUS "xvfb-run not found: wx_runtime_tests need the session's own X display")
  add_test(NAME wx_runtime_tests COMMAND wx_runtime_tests)
endif()
set_tests_properties(wx_runtime_tests PROPERTIES TIMEOUT 180 LABELS wx)
