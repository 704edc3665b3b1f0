# Run by CTest as a script: configures the project in scratch build folders the way a release and a
# development build are configured, and checks which server addresses each one takes, and which
# public keys of the update packages.
#   -DSOURCE=<project>  -DSCRATCH=<folder of its own>  -DGENERATOR=<generator>
# Only the configuration runs (no toolkit, no tests, nothing built).

set(addresses BASE_URL MAKER_CONTACT_LINK HELP_PAGE_URL WECHAT_PUBLIC_API_BASE WECHAT_PAY_API_BASE)
set(failures "")

# Configures case `name` with the options in ARGN; sets `<name>_ok` and `<name>_output` in the caller.
function(configure_case name)
  set(build "${SCRATCH}/${name}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR}
            -DCORVANTA_TESTS=OFF -DCORVANTA_WX=OFF ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    set(${name}_ok TRUE PARENT_SCOPE)
  else()
    set(${name}_ok FALSE PARENT_SCOPE)
  endif()
  set(${name}_output "${out}${err}" PARENT_SCOPE)
endfunction()

function(fail text)
  set(failures "${failures}\n${text}" PARENT_SCOPE)
endfunction()

# The address a configured case holds for `setting`.
function(cached_address name setting out)
  file(STRINGS "${SCRATCH}/${name}/CMakeCache.txt" line REGEX "^CORVANTA_SETTING_${setting}:")
  string(REGEX REPLACE "^[^=]*=" "" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A release with its own defaults configures, and every address is https away from this machine.
configure_case(release_defaults -DCORVANTA_ENV_OVERRIDES=OFF)
if(NOT release_defaults_ok)
  fail("the release defaults were refused:\n${release_defaults_output}")
else()
  foreach(setting IN LISTS addresses)
    cached_address(release_defaults ${setting} address)
    if(NOT address MATCHES "^https://" OR address MATCHES "^https://(127\\.|localhost|\\[::1\\])")
      fail("release default of ${setting} is not an https address of another host: ${address}")
    endif()
  endforeach()
endif()

# One plain http address stops a release, and the message names that setting alone.
configure_case(one_http -DCORVANTA_ENV_OVERRIDES=OFF -DCORVANTA_SETTING_BASE_URL=http://shop.example/)
if(one_http_ok)
  fail("a release took an http maker's server")
elseif(NOT one_http_output MATCHES "only https addresses"
       OR NOT one_http_output MATCHES "CORVANTA_SETTING_BASE_URL = \"http://shop.example/\""
       OR one_http_output MATCHES "CORVANTA_SETTING_HELP_PAGE_URL")
  fail("the refusal of one http address does not say which:\n${one_http_output}")
endif()

# Every address that is not https is named, whatever else it is.
configure_case(none_https -DCORVANTA_ENV_OVERRIDES=OFF
  -DCORVANTA_SETTING_BASE_URL=http://127.0.0.1:18080/
  -DCORVANTA_SETTING_MAKER_CONTACT_LINK=HTTP://shop.example/contact.html
  -DCORVANTA_SETTING_HELP_PAGE_URL=ftp://shop.example/help.html
  -DCORVANTA_SETTING_WECHAT_PUBLIC_API_BASE=api.weixin.qq.com/
  -DCORVANTA_SETTING_WECHAT_PAY_API_BASE=https:///)
if(none_https_ok)
  fail("a release took addresses that are not https")
else()
  foreach(setting IN LISTS addresses)
    if(NOT none_https_output MATCHES "CORVANTA_SETTING_${setting} = ")
      fail("the refusal does not name ${setting}:\n${none_https_output}")
    endif()
  endforeach()
endif()

# A development build keeps the simulated peers on this machine over plain http.
configure_case(development -DCORVANTA_ENV_OVERRIDES=ON)
if(NOT development_ok)
  fail("a development build was refused:\n${development_output}")
else()
  cached_address(development BASE_URL address)
  if(NOT address STREQUAL "http://127.0.0.1:18080/")
    fail("the development maker's server is not the local http one: ${address}")
  endif()
endif()

# The update's public key: 32 bytes as Base64 (or hex) is taken; anything else stops the
# configuration with a message that names the setting.
configure_case(update_key -DCORVANTA_ENV_OVERRIDES=OFF
  -DCORVANTA_SETTING_UPDATE_PUBLIC_KEY=Ej5b0mN9Yc2zq7FJx4kVtW8uPg1AeHsDLi3oKrB6dfM=)
if(NOT update_key_ok)
  fail("a release refused a Base64 Ed25519 public key:\n${update_key_output}")
endif()
configure_case(not_a_key -DCORVANTA_ENV_OVERRIDES=OFF
  -DCORVANTA_SETTING_UPDATE_PUBLIC_KEY=Ej5b0mN9Yc2zq7FJx4kVtW8uPg1AeHsDLi3oKrB6dfM)
if(not_a_key_ok)
  fail("a build took an update key that is not 32 bytes")
elseif(NOT not_a_key_output MATCHES "CORVANTA_SETTING_UPDATE_PUBLIC_KEY")
  fail("the refusal of the update key does not name it:\n${not_a_key_output}")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "release builds take only https addresses; development builds keep http; the "
               "update key is 32 bytes")
