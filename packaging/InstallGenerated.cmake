# Runs at install time (cmake --install, DESTDIR honoured): writes the files that name
# installed paths, which are known only now (--prefix may differ from the configured one).
# Expects VIZORO_SOURCE_DIR, VIZORO_GENERATED_DIR, VIZORO_WORK_DIR, VIZORO_SYSTEMD_UNITDIR
# and the relative VIZORO_INSTALL_{BINDIR,DATADIR,SYSCONFDIR} from the project.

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

# An administrator's edited file is kept; the new one goes beside it as NAME.new. (A
# package leaves this to dpkg, whose conffiles ask only when the file was edited.)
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
set(VIZORO_VOICES_DIR "${datadir}/vizoro-raroze/voices")
file(MAKE_DIRECTORY "${VIZORO_WORK_DIR}")

configure_file("${VIZORO_GENERATED_DIR}/VizoroRaroze.ini.in" "${VIZORO_WORK_DIR}/VizoroRaroze.ini" @ONLY)
vizoro_install_config("${VIZORO_WORK_DIR}/VizoroRaroze.ini" "${VIZORO_CONFDIR}")
vizoro_install_config("${VIZORO_SOURCE_DIR}/packaging/initial-values.ini" "${VIZORO_CONFDIR}")
vizoro_install_config("${VIZORO_SOURCE_DIR}/config/alsa-default.conf" "${VIZORO_CONFDIR}")
# The service may write only below its state directory.
set(OUT "/var/lib/vizoro-raroze/announcement.wav")
configure_file("${VIZORO_SOURCE_DIR}/config/alsa-file.conf.in" "${VIZORO_WORK_DIR}/alsa-file.conf" @ONLY)
vizoro_install_config("${VIZORO_WORK_DIR}/alsa-file.conf" "${VIZORO_CONFDIR}")

configure_file("${VIZORO_SOURCE_DIR}/packaging/vizoro-raroze.service.in" "${VIZORO_WORK_DIR}/vizoro-raroze.service"
               @ONLY)
# systemd looks in PREFIX/lib/systemd/system for units of packages installed under
# /usr/local as well as /usr.
if(VIZORO_SYSTEMD_UNITDIR)
  set(unitdir "${VIZORO_SYSTEMD_UNITDIR}")
else()
  set(unitdir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
file(INSTALL "${VIZORO_WORK_DIR}/vizoro-raroze.service" DESTINATION "${unitdir}")
