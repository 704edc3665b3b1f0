# The WeChat page's input side and the barcode payment, end to end against the simulated WeChat Pay
# merchant API and public platform.
corvanta_test(wechat_barcode_tests
  SOURCES test_wechat_fixture.cpp test_wechat_page.cpp test_wechat_barcode_payment.cpp
  LIBS corvanta_payments corvanta_platform_headless corvanta_sandbox)
