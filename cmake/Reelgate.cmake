# One static library per unit folder, from the sources named here: a file
# that goes missing breaks the build instead of leaving the unit short.
#   reelgate_unit(name SOURCES a.cpp b.cpp ... LINK other_units ...)
function(reelgate_unit name)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "" "SOURCES;LINK")
  add_library(${name} STATIC ${unit_SOURCES})
  target_link_libraries(${name} PUBLIC ${unit_LINK})
endfunction()

# One GoogleTest program per test folder.
#   reelgate_tests(area SOURCES a_test.cpp ... LINK units ...)
function(reelgate_tests area)
  cmake_parse_arguments(PARSE_ARGV 1 tests "" "" "SOURCES;LINK")
  list(TRANSFORM tests_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${area}/)
  add_executable(test_${area} ${tests_SOURCES})
  target_link_libraries(test_${area} PRIVATE ${tests_LINK} reelgate_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "REELGATE_BUILD=${CMAKE_BINARY_DIR}"
               ENVIRONMENT_MODIFICATION "REELGATE_SOURCE=set:${CMAKE_SOURCE_DIR}")
endfunction()
