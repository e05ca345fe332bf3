# The JUCE modules are compiled once into one static library that the app, the
# tests and the benchmarks share.
pkg_check_modules(JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)
pkg_check_modules(JUCE_CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(kestrin_juce STATIC)
target_link_libraries(kestrin_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_cryptography
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::JUCE_CODECS
        PkgConfig::JUCE_CURL)

target_compile_definitions(kestrin_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # The tool prints nothing of its own; debug builds would otherwise print JUCE's version at start.
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_ZLIB_INCLUDE_PATH=<zlib.h>
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1)

# Hand the modules' include paths and definitions on to everything that links the library.
target_include_directories(kestrin_juce INTERFACE
    $<TARGET_PROPERTY:kestrin_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kestrin_juce INTERFACE
    $<TARGET_PROPERTY:kestrin_juce,COMPILE_DEFINITIONS>)

# JUCE's FLAC decoder shifts negative samples left, which is defined for GCC but stops a sanitized run.
if(KESTRIN_SANITIZE OR KESTRIN_FUZZ)
    target_compile_options(kestrin_juce PRIVATE -fno-sanitize=shift-base)
endif()
