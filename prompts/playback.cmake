# tarkabab_playback: WAVE reader, G.711 A-law decoder and synchronous prompt
# playback on the default PulseAudio sink, which tells the echo gate when
# the game's own voice can be heard.
add_library(tarkabab_playback STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/playback.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/wave.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/alaw.cpp)
target_include_directories(tarkabab_playback PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarkabab_playback PUBLIC tarkabab_resources tarkabab_pulse tarkabab_echo Threads::Threads)
