# One static library per folder, from the .cpp files found in it, so a new
# file joins its unit without touching the build.
function(reelgate_unit name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# One GoogleTest program per test folder.
function(reelgate_tests area)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${area} ${sources})
  target_link_libraries(test_${area} PRIVATE ${ARGN} reelgate_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "REELGATE_BUILD=${CMAKE_BINARY_DIR}"
               ENVIRONMENT_MODIFICATION "REELGATE_SOURCE=set:${CMAKE_SOURCE_DIR}")
endfunction()
