# Platform services that are not windows: files, the version marker, INI files, processes and the
# single-instance lock, data protection. The helper program is the second process of the lock and
# spawn tests.
add_executable(platform_lock_holder lock_holder.cpp)
target_link_libraries(platform_lock_holder PRIVATE corvanta_platform corvanta_warnings)

corvanta_test(platform_service_tests
  SOURCES
    test_data_protection.cpp
    test_files.cpp
    test_ini_file.cpp
    test_processes.cpp
  LIBS corvanta_platform)
add_dependencies(platform_service_tests platform_lock_holder)
target_compile_definitions(platform_service_tests
  PRIVATE CORVANTA_LOCK_HOLDER="$<TARGET_FILE:platform_lock_holder>")
