# tarkabab_listener: the listening service (Listener) over the recogniser
# core, and the voice tuning's take recorder; the capture driver itself is part of tarkabab_speech. The events it
# posts and the word callback come from its owner (game/WordEvents.h).
add_library(tarkabab_listener STATIC ${CMAKE_CURRENT_SOURCE_DIR}/Listener.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TakeRecorder.cpp)
target_include_directories(tarkabab_listener PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarkabab_listener PUBLIC tarkabab_speech ${wxWidgets_LIBRARIES} Threads::Threads)
