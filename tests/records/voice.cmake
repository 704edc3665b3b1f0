# Announcements on the virtual clock, the recorded pieces, and SDL playback.
corvanta_test(voice_tests
  SOURCES test_voice.cpp test_voice_pieces.cpp test_voice_sdl.cpp
  LIBS corvanta_records corvanta_platform_headless)
target_compile_definitions(voice_tests PRIVATE CORVANTA_SOUND_PIECES="${PROJECT_SOURCE_DIR}/sound/feman")
