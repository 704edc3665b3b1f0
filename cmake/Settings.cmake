# Address settings of the build and the rule a release holds them to.
#
# A release build (CORVANTA_ENV_OVERRIDES off) uses the addresses compiled into it and nothing else,
# over networks the shop does not control: every one of them must be https. That covers the pages
# the program only hands to the browser (contact link, help page) as well as the servers it
# exchanges with: they come from the same server, the program chooses them for the person, and a
# page altered on its way could ask the cashier for the shop's password. Development builds talk
# to the simulated peers over plain http on this machine.

set_property(GLOBAL PROPERTY CORVANTA_ADDRESS_SETTINGS "")

# Declares CORVANTA_SETTING_<name>, an address, with its development and release defaults.
function(corvanta_address_setting name dev_default release_default doc)
  if(CORVANTA_ENV_OVERRIDES)
    set(default "${dev_default}")
  else()
    set(default "${release_default}")
  endif()
  set(CORVANTA_SETTING_${name} "${default}" CACHE STRING "${doc}")
  set_property(GLOBAL APPEND PROPERTY CORVANTA_ADDRESS_SETTINGS ${name})
endfunction()

# Stops the configuration of a release build that holds an address which is not https.
function(corvanta_check_release_addresses)
  if(CORVANTA_ENV_OVERRIDES)
    return()
  endif()
  get_property(names GLOBAL PROPERTY CORVANTA_ADDRESS_SETTINGS)
  set(refused "")
  foreach(name IN LISTS names)
    string(TOLOWER "${CORVANTA_SETTING_${name}}" address)
    if(NOT address MATCHES "^https://[^/]")
      string(APPEND refused "\n  CORVANTA_SETTING_${name} = \"${CORVANTA_SETTING_${name}}\"")
    endif()
  endforeach()
  if(refused)
    message(FATAL_ERROR
      "A release build (CORVANTA_ENV_OVERRIDES=OFF) takes only https addresses; these are not:"
      "${refused}\n"
      "Give each an https:// address (-DCORVANTA_SETTING_<NAME>=https://...), or configure a "
      "development build (the dev preset) to use plain http.")
  endif()
endfunction()

# Stops the configuration when the update's public key is given but is not a raw Ed25519 key (32
# bytes as 64 hex digits or as Base64): the programs would refuse every package.
function(corvanta_check_update_public_key)
  set(key "${CORVANTA_SETTING_UPDATE_PUBLIC_KEY}")
  if(key STREQUAL "")
    return()
  endif()
  string(LENGTH "${key}" length)
  if(length EQUAL 64 AND key MATCHES "^[0-9A-Fa-f]+$")
    return()
  endif()
  if(length EQUAL 44 AND key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    return()
  endif()
  message(FATAL_ERROR
    "CORVANTA_SETTING_UPDATE_PUBLIC_KEY = \"${key}\" is not an Ed25519 public key: give its 32 "
    "bytes as 64 hex digits or as Base64 (44 characters), or leave it empty to install packages "
    "without a signature.")
endfunction()
