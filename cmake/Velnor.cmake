# Small declarative helpers so that every CMakeLists stays a list of names,
# sources and dependencies.

set(VELNOR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -Wno-multichar)
# GCC 12 reports overlapping copies inside std::string when it inlines at
# -O2 and above, where there are none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VELNOR_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
if(VELNOR_WERROR)
  list(APPEND VELNOR_WARNINGS -Werror)
endif()

# velnor_library(NAME [SHARED|STATIC|MODULE] SRCS ... [DEPS ...] [PUBLIC_DEPS ...] [INCLUDES ...])
function(velnor_library name)
  cmake_parse_arguments(L "SHARED;STATIC;MODULE;OBJECT" "" "SRCS;DEPS;PUBLIC_DEPS;INCLUDES" ${ARGN})
  set(kind STATIC)
  foreach(k SHARED MODULE OBJECT)
    if(L_${k})
      set(kind ${k})
    endif()
  endforeach()
  add_library(${name} ${kind} ${L_SRCS})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${L_DEPS} PUBLIC ${L_PUBLIC_DEPS})
  if(L_INCLUDES)
    target_include_directories(${name} PUBLIC ${L_INCLUDES})
  endif()
endfunction()

# The platform as the target being linked takes it: the archive for a
# program whose VELNOR_STATIC_PLATFORM property is on, else the shared
# library. Libraries name it in their dependencies in place of `platform`.
set(VELNOR_PLATFORM
    "$<IF:$<BOOL:$<TARGET_PROPERTY:VELNOR_STATIC_PLATFORM>>,platform_static,platform>")

# velnor_executable(NAME SRCS ... [DEPS ...] [INSTALL] [STATIC_PLATFORM])
# INSTALL: `cmake --install` puts the program into the prefix's bin folder,
# where it finds the platform library in its private folder.
# STATIC_PLATFORM: with VELNOR_STATIC_CLIENTS, the program carries the
# platform and the C++ runtime in itself and needs no search path; for a
# program that loads no add-on (whose platform would be another copy) and
# that is started often, so that its start is short. DEPS name the platform
# as ${VELNOR_PLATFORM}.
include(CheckLinkerFlag)
# Relative relocations packed (DT_RELR): fewer pages for the loader to read.
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VELNOR_HAVE_PACKED_RELOCATIONS)
function(velnor_executable name)
  cmake_parse_arguments(E "INSTALL;STATIC_PLATFORM" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${E_SRCS})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${E_DEPS})
  set(rpath "${VELNOR_PRIVATE_RPATH}")
  if(E_STATIC_PLATFORM AND VELNOR_STATIC_CLIENTS)
    set_target_properties(${name} PROPERTIES VELNOR_STATIC_PLATFORM ON)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc
                        $<$<BOOL:${VELNOR_HAVE_PACKED_RELOCATIONS}>:-Wl,-z,pack-relative-relocs>)
    set(rpath "")
  endif()
  if(E_INSTALL)
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "${rpath}"
                                             BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# velnor_test(NAME SRCS ... [DEPS ...] [TIMEOUT seconds] [PROPERTIES name value ...])
# One GoogleTest program; every test in it becomes a CTest case, with the
# CTest properties given (fixtures, resource locks) besides its own.
function(velnor_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SRCS;DEPS;PROPERTIES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SRCS})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Each test case runs with a fresh XDG_RUNTIME_DIR (see run-isolated.sh).
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES}
    ENVIRONMENT "VELNOR_BUILD_DIR=${CMAKE_BINARY_DIR}"
    # A second variable in ENVIRONMENT would be cut off at the list's
    # semicolon on its way through gtest_discover_tests.
    ENVIRONMENT_MODIFICATION "VELNOR_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
endfunction()

# velnor_benchmark(NAME SRCS ... [DEPS ...])
function(velnor_benchmark name)
  cmake_parse_arguments(B "" "" "SRCS;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SRCS})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# velnor_fuzzer(NAME SRCS ... [DEPS ...] CORPUS dir)
# With VELNOR_FUZZ (clang) this is a libFuzzer binary, part of the `fuzzers`
# target; the fuzz preset instruments every library for coverage too, so that
# the code under test, not only the harness, guides the fuzzer. Its test
# (label "fuzz") fuzzes for VELNOR_FUZZ_SECONDS from the seeds; what it finds
# is kept in the build folder, so the seed corpus stays as committed.
# Otherwise the same entry point is linked with a small driver that replays
# the seed corpus, and that replay runs as a test (in a runtime folder of its
# own), so every build exercises the code on its seeds.
set(VELNOR_FUZZ_SECONDS 5 CACHE STRING "How long each fuzz target's test fuzzes")
function(velnor_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SRCS;DEPS" ${ARGN})
  if(VELNOR_FUZZ)
    add_executable(${name} ${F_SRCS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}.found)
    file(MAKE_DIRECTORY ${found})
    add_test(NAME ${name}.fuzz
      COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh $<TARGET_FILE:${name}>
              -max_total_time=${VELNOR_FUZZ_SECONDS} -timeout=30 -print_final_stats=1
              -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${found} ${F_CORPUS})
    set_tests_properties(${name}.fuzz PROPERTIES LABELS fuzz TIMEOUT 300)
  else()
    add_executable(${name} ${F_SRCS} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    add_test(NAME ${name}.corpus
             COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh $<TARGET_FILE:${name}> ${F_CORPUS})
  endif()
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
endfunction()

# velnor_add_subdirectories(): adds every direct subfolder that has a
# CMakeLists.txt, so that a new tool or test folder needs no edit of its
# parent.
function(velnor_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# velnor_tests_from_folder(DEPS ... [TIMEOUT seconds] [PROPERTIES name value ...]):
# every *Test.cpp in this folder is one test program named after its file;
# subfolders with a CMakeLists.txt (test helper programs, fixtures) are
# added too.
function(velnor_tests_from_folder)
  cmake_parse_arguments(G "" "TIMEOUT" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  list(SORT sources)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix ${rel})
    velnor_test(${prefix}_${stem} SRCS ${source} DEPS ${G_DEPS} TIMEOUT ${G_TIMEOUT}
                PROPERTIES ${G_PROPERTIES})
  endforeach()
  velnor_add_subdirectories()
endfunction()

# velnor_pair_benchmark(NAME SRCS ... [DEPS ...])
# A program that times two pieces of work against each other and prints
# their ratio (bench/common/PairedRun.h); scripts/bench-table runs them all.
function(velnor_pair_benchmark name)
  cmake_parse_arguments(B "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${B_SRCS})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} velnor_bench_pair platform)
endfunction()
