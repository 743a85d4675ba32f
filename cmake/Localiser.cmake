# One library per folder: every .cpp in the folder (not below it) is a source,
# the folder itself is the public include directory.
function(localiser_library name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/${name}")
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/${name}")
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# One GoogleTest executable per library folder: tests/<folder>/*.cpp.
function(localiser_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(exe ${folder}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${folder} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${exe} PRIVATE
    LOCALISER_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    LOCALISER_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES LABELS unit TIMEOUT 600)
endfunction()

# bench/<name>.cpp becomes the benchmark program bench_<name>; it links every library.
function(localiser_benchmarks)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE Platform BasicLib ThreadLib ObjectLib DeviceDriver benchmark::benchmark)
  endforeach()
endfunction()
