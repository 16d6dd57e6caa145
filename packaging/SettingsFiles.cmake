# The files that list every setting, written when the project is configured from the
# settings block of README.md, which a test keeps identical to the settings part of
# `VizoroRaroze --help` (the settings registry). Nothing here runs a built program, so a
# cross-compiled build writes the same files.
#
# vizoro_settings_files(README CONFIG_TEMPLATE MAN_SOURCE)
#   CONFIG_TEMPLATE: the shipped VizoroRaroze.ini, every setting commented out at its
#     default under its meaning, plus the lines the installed service needs active
#     (@VIZORO_CONFDIR@ and @VIZORO_VOICES_DIR@ are filled in at install time).
#   MAN_SOURCE: packaging/man/VizoroRaroze.ini.5.scd.in with @VIZORO_SETTINGS@ filled in.

# What the installed service needs other than the default: what was installed with it.
set(VIZORO_INSTALLED_SETTINGS
    "framework/alsa_config=@VIZORO_CONFDIR@/alsa-default.conf"
    "framework/initial_values=@VIZORO_CONFDIR@/initial-values.ini"
    "nuance/voice_engine_install_path=@VIZORO_VOICES_DIR@")

function(vizoro_scd_escape text out)
  string(REGEX REPLACE "([_*\\\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(vizoro_settings_files readme config_template man_source)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme}
               ${CMAKE_CURRENT_SOURCE_DIR}/man/VizoroRaroze.ini.5.scd.in)
  # One list element per line: the characters CMake's lists give a meaning stand in for
  # themselves until the text is written.
  file(READ ${readme} text)
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(in_block FALSE)
  set(ini "")
  set(scd "")
  set(section "")
  set(name "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "<!-- VizoroRaroze --help: settings -->")
      set(in_block TRUE)
    elseif(in_block AND line MATCHES "^```$" AND NOT section STREQUAL "")
      break()
    elseif(in_block AND line MATCHES "^<lb>([A-Za-z_]+)<rb>$")
      set(section ${CMAKE_MATCH_1})
      string(APPEND ini "\n[${section}]\n")
      string(APPEND scd "\n## [${section}]\n")
    elseif(in_block AND line MATCHES "^  ([A-Za-z_0-9]+) = (.*)$")
      set(name ${CMAKE_MATCH_1})
      set(default ${CMAKE_MATCH_2})
      if(default STREQUAL "(empty)")
        set(default "")
      endif()
    elseif(in_block AND line MATCHES "^      (.+)$" AND NOT name STREQUAL "")
      set(meaning ${CMAKE_MATCH_1})
      string(APPEND ini "; ${meaning}\n;${name}=${default}\n")
      foreach(active IN LISTS VIZORO_INSTALLED_SETTINGS)
        if(active MATCHES "^${section}/${name}=(.*)$")
          string(APPEND ini "${name}=${CMAKE_MATCH_1}\n")
        endif()
      endforeach()
      vizoro_scd_escape("${name}" name_scd)
      vizoro_scd_escape("${default}" default_scd)
      vizoro_scd_escape("${meaning}" meaning_scd)
      if(default STREQUAL "")
        set(default_scd "empty")
      endif()
      string(APPEND scd "\n*${name_scd}* (default: ${default_scd})\n\t${meaning_scd}\n")
      set(name "")
    endif()
  endforeach()
  if(scd STREQUAL "")
    message(FATAL_ERROR "${readme} has no settings block to make the configuration from")
  endif()
  foreach(var ini scd)
    string(REPLACE "<sc>" ";" ${var} "${${var}}")
    string(REPLACE "<lb>" "[" ${var} "${${var}}")
    string(REPLACE "<rb>" "]" ${var} "${${var}}")
  endforeach()

  file(WRITE ${config_template}.tmp
"; VizoroRaroze configuration, read by the service vizoro-raroze.service.
; See VizoroRaroze.ini(5) and VizoroRaroze(8).
;
; Every setting is listed below, commented out at its default under its meaning: a
; setting left commented follows the default of the installed version, also after an
; upgrade. To change one, copy its line without the ';' and give it a new value, then
; `systemctl restart vizoro-raroze`. The lines without ';' are what the installed service
; needs: the ALSA channel on the default sound card (alsa-file.conf writes a WAV file
; instead, for a machine without one), the audio path marked ready where no centre
; display says so, and the installed voices.
; `VizoroRaroze --config FILE --print-config` prints every setting at its value.
${ini}")
  configure_file(${config_template}.tmp ${config_template} COPYONLY)
  set(VIZORO_SETTINGS "${scd}")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/VizoroRaroze.ini.5.scd.in ${man_source} @ONLY)
endfunction()
