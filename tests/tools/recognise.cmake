# Suites of tarkabab-recognise's sound-file reader (tools/recognise): what it
# hands out against converting whole files, and a bounded run of damaged
# files (TARKABAB_FUZZ_SECONDS, TARKABAB_FUZZ_SEED lengthen or vary it).
if(TARGET tarkabab_sound_stream)
  add_executable(test_sound_stream test_sound_stream.cpp)
  target_link_libraries(test_sound_stream PRIVATE tarkabab_sound_stream GTest::gtest_main)
  gtest_discover_tests(test_sound_stream)

  add_executable(test_sound_fuzz test_sound_fuzz.cpp)
  target_link_libraries(test_sound_fuzz PRIVATE tarkabab_sound_stream GTest::gtest_main)
  gtest_discover_tests(test_sound_fuzz)
endif()
