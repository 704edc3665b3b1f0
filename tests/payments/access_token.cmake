# The access token and the follower look-up against the simulated public platform.
corvanta_test(access_token_tests
  SOURCES test_access_token.cpp
  LIBS corvanta_payments corvanta_platform_headless corvanta_sandbox)
