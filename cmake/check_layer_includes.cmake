# Fails when a source of a layer includes a header of a layer above it, or a Qt Widgets header
# where widgets are not allowed. Inside the models layer, a feature folder's sources include only
# their own feature, the two shared features (session: the model bundle; windows: the window's
# core link, state and window management) and the feature links listed below. Run at build time
# by each layer target:
#   cmake -DLAYER=<name> -DALLOWED="foundation;bridge" -DWIDGETS=ON|OFF -DSTAMP=<file>
#         -DSOURCES="<abs paths>" -P check_layer_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(layers foundation bridge platform models ui entry)
set(shared_features session windows)
# "<from>:<to>": a feature's models that may include another feature's (docs/architecture.md says why).
set(feature_links
  account:addressbook addressbook:account
  display:input input:display
  cm:files
  settings:account
  toolbar:input toolbar:cm)
set(failed "")
foreach(src IN LISTS SOURCES)
  set(feature "")
  if(LAYER STREQUAL "models" AND src MATCHES "/models/([a-z]+)/[^/]+$")
    set(feature "${CMAKE_MATCH_1}")
  endif()
  file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"(([a-z_]+)/[^\"]*)\"")
      set(header "${CMAKE_MATCH_1}")
      set(target_layer "${CMAKE_MATCH_2}")
      if(target_layer IN_LIST layers AND NOT target_layer IN_LIST ALLOWED)
        list(APPEND failed "${src}: the ${LAYER} layer may not include ${header} (${target_layer} layer)")
      endif()
      if(feature AND NOT feature IN_LIST shared_features AND header MATCHES "^models/([a-z]+)/")
        set(other "${CMAKE_MATCH_1}")
        if(NOT other STREQUAL feature AND NOT other IN_LIST shared_features
           AND NOT "${feature}:${other}" IN_LIST feature_links)
          list(APPEND failed "${src}: the ${feature} models may not include ${header} (${other} feature)")
        endif()
      endif()
    endif()
    if(NOT WIDGETS AND line MATCHES "<(QtWidgets/|QtSvgWidgets/|QWidget>|QApplication>)")
      list(APPEND failed "${src}: the ${LAYER} layer may not use Qt Widgets")
    endif()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "Layer rules broken:\n${text}")
endif()
file(WRITE "${STAMP}" "ok\n")
