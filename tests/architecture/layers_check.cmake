# Fails when a file of src/ includes a header of a layer that its layer may not use: the layer
# table of docs/architecture.md, as data.
# Run as: cmake -DROOT=<source tree> -DQT_HEADERS=<Qt's include folder> -P layers_check.cmake
cmake_policy(VERSION 3.25)

# layer | its files under src/ (a folder ends with /) | the layers it may use, and through them theirs
set(table
  "common          | common/                                   | "
  "texts           | texts/                                    | Qt Core"
  "engine          | engine/                                   | common"
  "render          | engine/render.h engine/render.cpp engine/volume_stage.h engine/volume_stage.cpp | engine"
  "pipeline        | pipeline/                                 | common, Qt Core"
  "lyrics          | lyrics/                                   | engine, Qt Core"
  "convert core    | convert/core/                             | texts, engine, render, pipeline, lyrics, Qt Core"
  "player core     | player/core/                              | texts, engine, render, lyrics, Qt Core"
  "shell core      | shell/core/                               | common, texts, Qt Core"
  "controls        | shell/controls/                           | texts, Qt Widgets"
  "forms           | shell/forms/ convert/windows/output_folder_window.h | convert core, player core, shell core, controls, Qt Widgets"
  "player windows  | player/windows/                           | forms, player core, Qt D-Bus"
  "convert windows | convert/windows/                          | forms, convert core, player windows"
  "shell windows   | shell/windows/                            | forms, player windows, convert windows, pipeline"
  "app             | app/                                      | shell windows, Qt Network"
  "cli             | cli/                                      | convert core"
  "Qt Core         | QtCore/                                   | "
  "Qt Gui          | QtGui/                                    | Qt Core"
  "Qt Widgets      | QtWidgets/                                | Qt Gui"
  "Qt D-Bus        | QtDBus/                                   | Qt Core"
  "Qt Network      | QtNetwork/                                | Qt Core"
)

set(layers "")
foreach(row IN LISTS table)
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 layer)
  list(GET cells 1 members)
  list(GET cells 2 uses)
  string(STRIP "${layer}" layer)
  string(MAKE_C_IDENTIFIER "${layer}" id)
  list(APPEND layers ${id})
  set(name_${id} "${layer}")
  string(STRIP "${members}" members)
  string(REGEX REPLACE "[ \t]+" ";" members_${id} "${members}")
  string(REGEX REPLACE "[ \t]*,[ \t]*" ";" uses "${uses}")
  string(STRIP "${uses}" uses)
  set(allowed_${id} ${id})
  foreach(used IN LISTS uses)
    string(MAKE_C_IDENTIFIER "${used}" used_id)
    list(APPEND allowed_${id} ${used_id})
  endforeach()
endforeach()
foreach(id IN LISTS layers)
  foreach(used IN LISTS allowed_${id})
    if(NOT used IN_LIST layers)
      message(FATAL_ERROR "The layer table names \"${used}\", which is no layer")
    endif()
  endforeach()
endforeach()

# A layer may use what the layers it uses may use.
set(grown TRUE)
while(grown)
  set(grown FALSE)
  foreach(id IN LISTS layers)
    foreach(used IN LISTS allowed_${id})
      foreach(further IN LISTS allowed_${used})
        if(NOT further IN_LIST allowed_${id})
          list(APPEND allowed_${id} ${further})
          set(grown TRUE)
        endif()
      endforeach()
    endforeach()
  endforeach()
endwhile()

# The layer of a path under src/ (or under Qt's include folder): a file named in the table,
# else the longest folder that holds it; empty when the table has none.
function(layer_of path out)
  set(found "")
  set(found_length 0)
  foreach(id IN LISTS layers)
    foreach(member IN LISTS members_${id})
      string(LENGTH "${member}" length)
      if(path STREQUAL member)
        set(${out} ${id} PARENT_SCOPE)
        return()
      endif()
      if(member MATCHES "/$" AND length GREATER found_length)
        string(SUBSTRING "${path}" 0 ${length} start)
        if(start STREQUAL member)
          set(found ${id})
          set(found_length ${length})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB qt_modules RELATIVE ${QT_HEADERS} ${QT_HEADERS}/Qt*)
file(GLOB_RECURSE sources RELATIVE ${ROOT}/src ${ROOT}/src/*.cpp ${ROOT}/src/*.h)
set(offenders "")
foreach(source IN LISTS sources)
  layer_of("${source}" layer)
  if(NOT layer)
    list(APPEND offenders "src/${source}: in no layer of the table")
    continue()
  endif()
  get_filename_component(folder "${source}" DIRECTORY)
  file(STRINGS ${ROOT}/src/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" header "${line}")
    # A project header, next to the file or from src/; else a Qt header, by the module that has it.
    set(target "")
    if(line MATCHES "\"" AND folder AND EXISTS ${ROOT}/src/${folder}/${header})
      file(RELATIVE_PATH target ${ROOT}/src ${ROOT}/src/${folder}/${header})
    elseif(EXISTS ${ROOT}/src/${header} AND NOT IS_DIRECTORY ${ROOT}/src/${header})
      set(target "${header}")
    elseif(header MATCHES "^Q")
      foreach(module IN LISTS qt_modules)
        if(header MATCHES "^${module}(/|$)")
          set(target "${header}")
        elseif(EXISTS ${QT_HEADERS}/${module}/${header})
          set(target "${module}/${header}")
        endif()
      endforeach()
    endif()
    if(NOT target)
      continue() # the standard library, or a library the table does not name
    endif()
    layer_of("${target}" used)
    if(NOT used)
      list(APPEND offenders "src/${source}: ${line} (in no layer of the table)")
    elseif(NOT used IN_LIST allowed_${layer})
      list(APPEND offenders "src/${source}: ${line} (${name_${layer}} may not use ${name_${used}})")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "Includes that break the layer table:\n${text}")
endif()
