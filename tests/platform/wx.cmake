# The real-window runtime, tested against an X server: CTest runs the whole program inside xvfb-run
# (one server for all cases), so the cases are not discovered one by one.
find_program(CORVANTA_XVFB_RUN xvfb-run REQUIRED)

add_executable(wx_runtime_tests wx_runtime_test.cpp)
target_link_libraries(wx_runtime_tests PRIVATE corvanta_platform_wx GTest::gtest corvanta_warnings)
target_compile_definitions(wx_runtime_tests PRIVATE
  CORVANTA_TEST_ARTIFACTS="${CMAKE_BINARY_DIR}/test-artifacts")
add_test(NAME wx_runtime_tests
  COMMAND ${CORVANTA_XVFB_RUN} -a -s "-screen 0 1366x768x24" $<TARGET_FILE:wx_runtime_tests>)
set_tests_properties(wx_runtime_tests PROPERTIES TIMEOUT 180 LABELS wx)
