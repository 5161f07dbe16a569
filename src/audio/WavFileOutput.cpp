/*
 * Writes rendered audio to a WAV file whose length is unknown until the end. The constructor
 * writes a header for zero frames, `rendered` appends samples behind it and counts frames, and
 * `close` writes the header again with the final sizes.
 */
#include "audio/WavFileOutput.h"

#include "audio/AudioEngine.h"
#include "base/Log.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace vorrata {

namespace {

// Stores the low byte first, as WAV requires: 0x1234 becomes 34 12.
void put16(char* at, uint16_t value) {
    at[0] = static_cast<char>(value & 0xff);
    at[1] = static_cast<char>(value >> 8);
}

void put32(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

} // namespace

WavFileOutput::WavFileOutput(const std::filesystem::path& path)
    : mPath(path), mFile(path, std::ios::binary | std::ios::trunc) {
    if (!mFile) {
        throw std::runtime_error("cannot write " + path.string());
    }
    // Reserves the 44 bytes in front of the samples; `close` later overwrites them in place.
    writeHeader();
}

WavFileOutput::~WavFileOutput() {
    try {
        close();
    } catch (...) {
        // The destructor cannot pass it on; `close` is there for callers who care.
        logCaught("WavFileOutput", "closing the file failed");
    }
}

void WavFileOutput::start(AudioEngine& engine, int sampleRate) {
    // One file has one rate; audio at another rate would play at the wrong speed.
    if (mFrames > 0 && sampleRate != mRate) {
        throw std::runtime_error(mPath.string() + " holds " + std::to_string(mRate) +
                                 " Hz audio; cannot append " + std::to_string(sampleRate) + " Hz");
    }
    OfflineOutput::start(engine, sampleRate);
    // Set only after the base class has started, so an exception there leaves the old rate.
    mRate = sampleRate;
}

void WavFileOutput::rendered(const float* interleaved, int frames) {
    // Frames that arrive after `close` are neither written nor counted.
    if (!mFile.is_open()) {
        return;
    }
    // WAV is little-endian, as is every machine this runs on.
    mFile.write(reinterpret_cast<const char*>(interleaved), static_cast<std::streamsize>(frames) *
                                                                AudioEngine::kOutputChannels *
                                                                sizeof(float));
    mFrames += frames;
}

void WavFileOutput::writeHeader() {
    // One second of stereo at 48000 Hz is 48000 * 2 * 4 = 384000 bytes.
    const uint32_t dataBytes =
        static_cast<uint32_t>(mFrames * AudioEngine::kOutputChannels * sizeof(float));
    char header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so 36 of the header's 44 count.
    put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 3); // IEEE float
    put16(header + 22, AudioEngine::kOutputChannels);
    put32(header + 24, static_cast<uint32_t>(mRate));
    put32(header + 28, static_cast<uint32_t>(mRate * AudioEngine::kOutputChannels * 4));
    put16(header + 32, AudioEngine::kOutputChannels * 4);
    put16(header + 34, 32);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
    mFile.seekp(0);
    mFile.write(header, sizeof header);
    // Back to the end, so that the next samples follow the existing data instead of overwriting
    // it.
    mFile.seekp(0, std::ios::end);
}

void WavFileOutput::close() {
    if (!mFile.is_open()) {
        return;
    }
    writeHeader();
    mFile.close();
    // Stream errors stick, so a write that failed earlier in `rendered` is also reported here.
    if (mFile.fail()) {
        throw std::runtime_error("cannot finish " + mPath.string());
    }
}

} // namespace vorrata
