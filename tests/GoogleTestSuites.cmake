# Read by ctest as it reads the tests (see glimmet_add_test_suites): one test for each suite of a
# GoogleTest program. A start of a test program (its libraries, Qt, the fonts) costs more than most
# of its cases, so a suite's cases share one; the programs pass whole in one process too (the
# sanitizer build runs them so).
# Set by the including file: program, emulator (a list, the launcher with its environment), folder.
if(NOT EXISTS "${program}")
  add_test("${program}" "${program}")  # fails: the program was not built
  return()
endif()
execute_process(COMMAND ${emulator} "${program}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  add_test("${program}" ${emulator} "${program}" --gtest_list_tests)  # fails as the listing did
  return()
endif()
# A suite's line starts its line and ends its name with a dot ("Suite." or "Prefix/Suite."), a
# typed suite's with a comment after it; the cases' lines are indented.
string(REGEX MATCHALL "\n[^ \n#]+\\." suites "\n${listing}")
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  add_test("${suite}" ${emulator} "${program}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${folder}")
endforeach()
