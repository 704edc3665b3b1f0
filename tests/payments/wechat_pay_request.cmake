# Building, signing, sending and reading WeChat Pay requests, against the simulated merchant API.
corvanta_test(wechat_pay_request_tests
  SOURCES test_wechat_pay_request.cpp
  LIBS corvanta_payments corvanta_platform_headless corvanta_sandbox)
