# Runs at install time (cmake --install, DESTDIR honoured): writes the files that name
# installed paths, which are known only now (--prefix may differ from the configured one).
# Expects VIZORO_PROGRAM, VIZORO_SOURCE_DIR, VIZORO_WORK_DIR and the relative
# VIZORO_INSTALL_{BINDIR,DATADIR,SYSCONFDIR} from the project.

function(vizoro_full_dir relative out)
  if(IS_ABSOLUTE "${relative}")
    set(full "${relative}")
  elseif(relative STREQUAL "etc" AND (CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/"))
    set(full "/etc") # as GNUInstallDirs places it for system prefixes
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
  set(${out} "${full}" PARENT_SCOPE)
endfunction()

# An administrator's edited file is kept; the new one goes beside it as NAME.new.
function(vizoro_install_config file destination)
  get_filename_component(name "${file}" NAME)
  set(installed "$ENV{DESTDIR}${destination}/${name}")
  if(EXISTS "${installed}")
    file(READ "${installed}" old)
    file(READ "${file}" new)
    if(NOT old STREQUAL new)
      message(STATUS "Keeping the edited ${installed}; the new one is ${name}.new")
      configure_file("${file}" "${VIZORO_WORK_DIR}/${name}.new" COPYONLY)
      file(INSTALL "${VIZORO_WORK_DIR}/${name}.new" DESTINATION "${destination}")
      return()
    endif()
  endif()
  file(INSTALL "${file}" DESTINATION "${destination}")
endfunction()

vizoro_full_dir("${VIZORO_INSTALL_BINDIR}" bindir)
vizoro_full_dir("${VIZORO_INSTALL_DATADIR}" datadir)
vizoro_full_dir("${VIZORO_INSTALL_SYSCONFDIR}" sysconfdir)
set(VIZORO_BINDIR "${bindir}")
set(VIZORO_CONFDIR "${sysconfdir}/vizoro-raroze")
set(voices "${datadir}/vizoro-raroze/voices")
file(MAKE_DIRECTORY "${VIZORO_WORK_DIR}")

# The configuration: every setting the program knows at its default, except the paths of
# what was installed with it.
execute_process(
  COMMAND "${VIZORO_PROGRAM}" --print-config
          --set "nuance/voice_engine_install_path=${voices}"
          --set "framework/alsa_config=${VIZORO_CONFDIR}/alsa-default.conf"
          --set "framework/initial_values=${VIZORO_CONFDIR}/initial-values.ini"
  OUTPUT_VARIABLE settings
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${VIZORO_PROGRAM} --print-config failed (${result})")
endif()
file(WRITE "${VIZORO_WORK_DIR}/VizoroRaroze.ini"
"; VizoroRaroze configuration, read by the service unit vizoro-raroze.service.
; `VizoroRaroze --help` lists every setting; `journalctl -u vizoro-raroze` shows a WARN
; line for any key here that no setting knows. Paths below point at what was installed:
; framework/alsa_config defines the channel app_out_announcement on the default sound card
; (alsa-file.conf instead writes a WAV file for machines without one), and
; framework/initial_values marks the audio path ready where no centre display does.
${settings}")
vizoro_install_config("${VIZORO_WORK_DIR}/VizoroRaroze.ini" "${VIZORO_CONFDIR}")
vizoro_install_config("${VIZORO_SOURCE_DIR}/packaging/initial-values.ini" "${VIZORO_CONFDIR}")
vizoro_install_config("${VIZORO_SOURCE_DIR}/config/alsa-default.conf" "${VIZORO_CONFDIR}")
# The service may write only below its state directory.
set(OUT "/var/lib/vizoro-raroze/announcement.wav")
configure_file("${VIZORO_SOURCE_DIR}/config/alsa-file.conf.in" "${VIZORO_WORK_DIR}/alsa-file.conf" @ONLY)
vizoro_install_config("${VIZORO_WORK_DIR}/alsa-file.conf" "${VIZORO_CONFDIR}")

configure_file("${VIZORO_SOURCE_DIR}/packaging/vizoro-raroze.service.in" "${VIZORO_WORK_DIR}/vizoro-raroze.service"
               @ONLY)
# systemd looks here for units of packages installed under /usr/local as well as /usr.
file(INSTALL "${VIZORO_WORK_DIR}/vizoro-raroze.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
