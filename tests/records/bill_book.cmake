# The local bill book, its template and its statistics.

find_package(SQLite3 REQUIRED)
corvanta_test(bill_book_tests
  SOURCES test_bill_store.cpp test_bill_book.cpp test_bill_stats.cpp test_bill_fixture.cpp
  LIBS corvanta_records corvanta_platform_headless SQLite::SQLite3)
