# ktw_module(<target> [NO_FUZZ] [SHARED <file name>] [DEPS libs...] [TEST_DEPS libs...]
#            [DEFINES defs...] [SOURCES_DIR dir])
#
# One module = one folder: include/ (public headers), src/ (the rest), tests/ (GoogleTest
# sources, one test executable per module), fuzz/ (one libFuzzer target per *_fuzz.cpp,
# built only with KTW_FUZZ). New files are picked up without touching any CMakeLists.
# SHARED builds lib<file name>.so instead of a static library: for a module whose state must
# exist once per process however many libraries of ours a program loads.
function(ktw_module name)
  cmake_parse_arguments(M "NO_FUZZ" "SOURCES_DIR;SHARED" "DEPS;TEST_DEPS;DEFINES" ${ARGN})
  if(NOT M_SOURCES_DIR)
    set(M_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${M_SOURCES_DIR}/src/*.cpp ${M_SOURCES_DIR}/src/*.c)
  if(srcs)
    if(M_SHARED)
      add_library(${name} SHARED ${srcs})
      set_target_properties(${name} PROPERTIES OUTPUT_NAME ${M_SHARED})
      if(NOT KTW_SANITIZE AND NOT KTW_FUZZ)
        # Sanitizer runtimes live in the executable, so only plain builds can insist on this.
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
      endif()
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_include_directories(${name} PUBLIC ${M_SOURCES_DIR}/include PRIVATE ${M_SOURCES_DIR}/src)
    set(scope PUBLIC)
  else()
    # Headers only (so far).
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${M_SOURCES_DIR}/include)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${name} ${scope} ${M_DEPS})
  if(M_DEFINES)
    target_compile_definitions(${name} ${scope} ${M_DEFINES})
  endif()
  ktw_module_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests TEST_DEPS ${M_TEST_DEPS})
  if(NOT M_NO_FUZZ)
    ktw_module_fuzz(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  endif()
endfunction()

# Test executable <lib>_tests from every tests/*.cpp, discovered by CTest. The tests run headless
# whatever desktop they are started from: a window nobody scripted must not wait for a person.
function(ktw_module_tests lib dir)
  cmake_parse_arguments(T "" "" "TEST_DEPS" ${ARGN})
  file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  # A fuzz build builds the fuzz targets only.
  if(NOT tsrcs OR KTW_FUZZ)
    return()
  endif()
  add_executable(${lib}_tests ${tsrcs})
  target_link_libraries(${lib}_tests PRIVATE ${lib} ${T_TEST_DEPS} GTest::gmock_main GTest::gmock)
  # testing/include holds header-only helpers every module's tests may use.
  target_include_directories(${lib}_tests PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/testing/include)
  target_compile_definitions(${lib}_tests PRIVATE KTW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             KTW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${lib}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT
                       "KTW_ROOT=${CMAKE_BINARY_DIR}/test-root/${lib};KTW_HOST=headless")
endfunction()

# fuzz_<stem> from every fuzz/<stem>_fuzz.cpp, linked with <lib>.
function(ktw_module_fuzz lib dir)
  if(NOT KTW_FUZZ)
    return()
  endif()
  file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(f IN LISTS fsrcs)
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem ${stem})
    add_executable(fuzz_${stem} ${f})
    target_link_libraries(fuzz_${stem} PRIVATE ${lib})
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY KTW_FUZZ_TARGETS fuzz_${stem})
    # Seed corpus, when the module ships one: fuzz/corpus/<stem>/
    if(EXISTS ${dir}/corpus/${stem})
      set_property(GLOBAL APPEND PROPERTY KTW_FUZZ_CORPORA "fuzz_${stem}=${dir}/corpus/${stem}")
    endif()
  endforeach()
endfunction()
