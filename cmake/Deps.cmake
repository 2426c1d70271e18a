# Lua 5.1, LuaSocket and LuaFileSystem, built from the upstream tarballs that
# scripts/setup.sh takes from Debian's source packages; GoogleTest from Debian's
# googletest package. All are static libraries built with the cross compiler.

set(TAVRIX_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Folder holding the dependency tarballs")
set(_deps_src "${CMAKE_BINARY_DIR}/_deps")

function(tavrix_unpack pattern dir_prefix out_var)
  file(GLOB _tar "${TAVRIX_DEPS_DIR}/${pattern}")
  list(LENGTH _tar _n)
  if(NOT _n EQUAL 1)
    message(FATAL_ERROR "Expected one ${pattern} in ${TAVRIX_DEPS_DIR} (run scripts/setup.sh)")
  endif()
  get_filename_component(_name "${_tar}" NAME)
  set(_stamp "${_deps_src}/${_name}.unpacked")
  if(NOT EXISTS "${_stamp}")
    file(ARCHIVE_EXTRACT INPUT "${_tar}" DESTINATION "${_deps_src}")
    file(TOUCH "${_stamp}")
  endif()
  file(GLOB _dirs LIST_DIRECTORIES true "${_deps_src}/*")
  foreach(_d IN LISTS _dirs)
    get_filename_component(_dn "${_d}" NAME)
    if(IS_DIRECTORY "${_d}" AND _dn MATCHES "^${dir_prefix}[0-9]")
      set(${out_var} "${_d}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "Could not find the unpacked folder of ${_name}")
endfunction()

# The dependencies are other people's code: build them without our warnings.
set(_dep_flags -w)

# --- Lua 5.1 ---
tavrix_unpack("lua5.1_*.orig.tar.*" "lua-5\\.1\\." LUA_DIR)
# Our fixes to the Lua sources, applied once to the unpacked tree.
find_program(TAVRIX_PATCH_COMMAND patch REQUIRED)
foreach(_patch lua-5.1.5-vararg-stack.patch)
  set(_pstamp "${_deps_src}/${_patch}.applied")
  if(NOT EXISTS "${_pstamp}")
    execute_process(COMMAND "${TAVRIX_PATCH_COMMAND}" -p1 -N -i "${CMAKE_SOURCE_DIR}/cmake/patches/${_patch}"
        WORKING_DIRECTORY "${LUA_DIR}" RESULT_VARIABLE _prc)
    if(NOT _prc EQUAL 0)
      message(FATAL_ERROR "Could not apply ${_patch} to ${LUA_DIR}")
    endif()
    file(TOUCH "${_pstamp}")
  endif()
endforeach()
set(_lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
    lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib
    loslib ltablib lstrlib loadlib linit)
list(TRANSFORM _lua_core PREPEND "${LUA_DIR}/src/")
list(TRANSFORM _lua_core APPEND ".c")
add_library(lua51 STATIC ${_lua_core})
target_include_directories(lua51 SYSTEM PUBLIC "${LUA_DIR}/src")
target_compile_options(lua51 PRIVATE ${_dep_flags})
# The Lua API is exported by the program, so that plug-ins' C modules link to it.
target_compile_definitions(lua51 PRIVATE LUA_BUILD_AS_DLL)

# --- LuaSocket (socket.core and mime.core) ---
tavrix_unpack("luasocket_*.orig.tar.*" "luasocket-" LUASOCKET_DIR)
set(_sock auxiliar buffer compat except inet io luasocket options select tcp timeout udp wsocket mime)
list(TRANSFORM _sock PREPEND "${LUASOCKET_DIR}/src/")
list(TRANSFORM _sock APPEND ".c")
add_library(luasocket STATIC ${_sock})
# Private: LuaSocket has headers such as io.h that would hide the system ones.
target_include_directories(luasocket PRIVATE "${LUASOCKET_DIR}/src")
target_compile_definitions(luasocket PRIVATE LUASOCKET_API= MIME_API= _WIN32_WINNT=0x0601)
target_compile_options(luasocket PRIVATE ${_dep_flags})
target_link_libraries(luasocket PUBLIC lua51 ws2_32)

# --- LuaFileSystem ---
tavrix_unpack("lua-filesystem_*.orig.tar.*" "lua-filesystem-" LFS_DIR)
add_library(lfs STATIC "${LFS_DIR}/src/lfs.c")
target_include_directories(lfs SYSTEM PUBLIC "${LFS_DIR}/src")
target_compile_definitions(lfs PRIVATE LFS_EXPORT=)
target_compile_options(lfs PRIVATE ${_dep_flags})
target_link_libraries(lfs PUBLIC lua51)

# --- GoogleTest ---
if(TAVRIX_TESTS)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
