# The built game under a headless Weston (and Xvfb beside it): the Tipp
# window beside the game window on Wayland, X11 chosen when both displays
# are there. Each test starts its own servers, so no display lock; a test
# skips (and says why) only when Weston cannot run on the machine.
if(TARGET tarkabab)
  add_executable(test_e2e_wayland ${CMAKE_CURRENT_SOURCE_DIR}/test_e2e_wayland.cpp)
  target_include_directories(test_e2e_wayland PRIVATE ${PROJECT_SOURCE_DIR}/game)
  target_link_libraries(test_e2e_wayland PRIVATE tarkabab_test_process GTest::gtest_main)
  target_compile_definitions(test_e2e_wayland PRIVATE TARKABAB_GAME="$<TARGET_FILE:tarkabab>")
  add_dependencies(test_e2e_wayland tarkabab)
  gtest_add_tests(TARGET test_e2e_wayland TEST_LIST wayland_tests)
  set_tests_properties(${wayland_tests} PROPERTIES LABELS "gui" TIMEOUT 120
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
