# Receipts against a recorded print system, and the CUPS print service with no scheduler to talk
# to.
corvanta_test(records_printing_tests
  SOURCES test_receipts.cpp test_print_cups.cpp
  LIBS corvanta_records corvanta_platform_headless)

# Real jobs through a private CUPS scheduler that the helper script starts and stops around the
# test program (root only; exit 77 marks the test skipped elsewhere).
add_executable(records_cups_spool_test test_print_cups_spool.cpp)
target_link_libraries(records_cups_spool_test PRIVATE corvanta_records corvanta_platform_headless
  GTest::gtest GTest::gtest_main corvanta_warnings)
add_test(NAME records.cups_private_scheduler
  COMMAND ${CORVANTA_TEST_LAUNCHER} sh ${CMAKE_CURRENT_SOURCE_DIR}/run_with_private_cupsd.sh
    $<TARGET_FILE:records_cups_spool_test>)
set_tests_properties(records.cups_private_scheduler PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
