# tarkabab_adapt: what the trainer and the voice tuning share (random
# numbers, the trainable network, rooms made on word patterns) and the
# tuning itself. Plain C++, no GUI library, over the recogniser core.
set(SPEECH_DIR ${CMAKE_CURRENT_SOURCE_DIR})
add_library(tarkabab_adapt STATIC
  ${SPEECH_DIR}/rng.cpp
  ${SPEECH_DIR}/noise.cpp
  ${SPEECH_DIR}/room.cpp
  ${SPEECH_DIR}/mlp.cpp
  ${SPEECH_DIR}/pattern_augment.cpp
  ${SPEECH_DIR}/replay.cpp
  ${SPEECH_DIR}/adapt.cpp)
target_include_directories(tarkabab_adapt PUBLIC ${SPEECH_DIR})
target_link_libraries(tarkabab_adapt PUBLIC tarkabab_speech Threads::Threads)
# Training arithmetic may be reordered for speed; the runtime's exact
# numerics live in nn.cpp and are what the stored images are checked with.
# Reordering is the same on every x86-64 CPU, but -ffast-math alone also
# turns divisions and square roots into the reciprocal estimates RCPPS and
# RSQRTPS, whose bits differ between Intel's and AMD's processors: the same
# corpus gave other weights on each. -mno-recip keeps them exact, so that
# the weights depend on the data and the seed alone.
set(TARKABAB_TRAIN_MATH_OPTIONS -O3 -ffast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  list(APPEND TARKABAB_TRAIN_MATH_OPTIONS -mno-recip)
endif()
set_source_files_properties(${SPEECH_DIR}/mlp.cpp PROPERTIES COMPILE_OPTIONS "${TARKABAB_TRAIN_MATH_OPTIONS}")
