# The voice tuning: a voice the built-in network knows poorly, tuned and
# heard again (espeak-ng and sox make it), and tarkabab-tune's command line.
if(TARGET tarkabab-tune)
  add_executable(test_tune_voice test_tune_voice.cpp)
  target_link_libraries(test_tune_voice PRIVATE tarkabab_adapt tarkabab_replay tarkabab_sound_file GTest::gtest_main)
  gtest_discover_tests(test_tune_voice)

  add_test(NAME tune_tool COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tune_tool_test.sh $<TARGET_FILE:tarkabab-tune>
           $<TARGET_FILE:tarkabab-recognise> ${PROJECT_SOURCE_DIR}/resources/networks)
endif()
