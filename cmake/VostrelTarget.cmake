# Common settings for every target of ours.
function(vostrel_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VOSTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O2 warns inside std::string's own copies (GCC bug 105329).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VOSTREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VOSTREL_BUILD_FUZZ)
    # Coverage for libFuzzer in all our code; only the fuzz targets link its main.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# Include paths follow the links. A target sees a folder's headers only through
# a library made from that folder, so a test or library that includes a layer it
# does not link fails to compile instead of reaching into it silently. Each
# target gets a folder in the build tree with one link, named like the source
# folder, to that folder: "text/hex.h" resolves there and nowhere else.
function(vostrel_expose_folder target scope folder)
  get_filename_component(name ${folder} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(link ${root}/${name})
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL folder)
    file(MAKE_DIRECTORY ${root})
    file(REMOVE ${link})
    file(CREATE_LINK ${folder} ${link} RESULT failed SYMBOLIC)
    if(failed)
      # Without symbolic links (Windows without developer mode) every folder is
      # visible; scripts/check-layers still guards the include lines.
      message(WARNING "No symbolic link for ${target}'s include folder (${failed}): using the source root")
      target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR})
      return()
    endif()
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A core library: plain C++, never Qt. vostrel_check_layers makes that a
# configure error, not a review note.
function(vostrel_core_library name)
  add_library(${name} STATIC ${ARGN})
  vostrel_expose_folder(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  vostrel_settings(${name})
  vostrel_mark_core(${name})
endfunction()

# A program of the core alone (vostrel-cli): held to the same rule.
function(vostrel_core_program name)
  add_executable(${name} ${ARGN})
  vostrel_expose_folder(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  vostrel_settings(${name})
  vostrel_mark_core(${name})
  vostrel_standalone_on_windows(${name})
endfunction()

# A Windows program without Qt links MinGW's runtime statically, so that its
# .exe runs alone. Programs with Qt share the runtime DLLs Qt's DLLs use: one
# C++ runtime per process.
function(vostrel_standalone_on_windows name)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

function(vostrel_mark_core name)
  set_target_properties(${name} PROPERTIES VOSTREL_CORE ON)
  set_property(GLOBAL APPEND PROPERTY VOSTREL_CORE_TARGETS ${name})
endfunction()

# The links are checked once every target exists (vostrel_check_layers); a
# folder that calls this only asserts that its library was made as core.
function(vostrel_check_core_links name)
  get_target_property(core ${name} VOSTREL_CORE)
  if(NOT core)
    message(FATAL_ERROR "${name} is not a core library: make it with vostrel_core_library")
  endif()
endfunction()

# The targets that `target` links, directly or by the interface of its links.
# Generator expressions are searched for target names, so a conditional link
# counts as a link.
function(_vostrel_direct_links target out)
  set(entries "")
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND entries ${own})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND entries ${interface})
  endif()
  set(links "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^::@")  # marks of the folder a link was made in
      continue()
    endif()
    if(entry MATCHES "\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${entry}")
    else()
      set(names ${entry})
    endif()
    foreach(name IN LISTS names)
      if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
          list(APPEND links ${aliased})
        else()
          list(APPEND links ${name})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# Fails the configure when a core target reaches Qt or any target of ours that
# is not core (the GUI halves, the programs), however many links away.
function(vostrel_check_layers)
  get_property(core_targets GLOBAL PROPERTY VOSTREL_CORE_TARGETS)
  foreach(start IN LISTS core_targets)
    set(queue ${start})
    set(seen ${start})
    string(MAKE_C_IDENTIFIER "via_${start}" key)
    set(${key} ${start})
    while(queue)
      list(POP_FRONT queue current)
      string(MAKE_C_IDENTIFIER "via_${current}" current_key)
      _vostrel_direct_links(${current} links)
      foreach(link IN LISTS links)
        if(link IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${link})
        string(MAKE_C_IDENTIFIER "via_${link}" key)
        set(${key} "${${current_key}} -> ${link}")
        get_target_property(imported ${link} IMPORTED)
        get_target_property(link_core ${link} VOSTREL_CORE)
        if(link MATCHES "^Qt")
          message(FATAL_ERROR "${start} is core and must not reach Qt: ${${key}}")
        elseif(NOT imported AND NOT link_core)
          message(FATAL_ERROR "${start} is core and must not reach ${link}, which is not core: ${${key}}")
        endif()
        list(APPEND queue ${link})
      endforeach()
    endwhile()
  endforeach()
endfunction()
