# Helpers for the project's own targets.

# A shared library of ours exports its API and not the standard library's template code
# that it contains (see hide-std-instantiations.map).
function(vizoro_hide_std_instantiations target)
  set(map ${PROJECT_SOURCE_DIR}/cmake/hide-std-instantiations.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
