#pragma once

#include <cstddef>
#include <cstdint>

// Each fuzz target defines the libFuzzer entry point. Built with clang's -fsanitize=fuzzer it is a fuzzer;
// built with ReplayMain.cpp it replays a corpus of files, which CI does on every run.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
