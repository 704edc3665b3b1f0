// The recorded pieces that ship with the program: every one is there, plays on any device (PCM
// WAV, 22050 Hz mono 16-bit), holds speech, and ends before the next piece of an announcement
// starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One shipped recording and the longest it may sound.
struct Piece {
    std::string name;
    int slot_ms;  // time until the next piece starts; the closing words are held to a second
};

// The slots match the pauses that test_voice.cpp expects after each piece: 500 ms by default, and
// the listed values for the prefixes and the success phrase.
const std::vector<Piece> kPieces = {
    {"0", 500},
    {"1", 500},
    {"2", 500},
    {"3", 500},
    {"4", 500},
    {"5", 500},
    {"6", 500},
    {"7", 500},
    {"8", 500},
    {"9", 500},
    {"十", 500},
    {"百", 500},
    {"千", 500},
    {"万", 500},
    {"亿", 500},
    {"点", 500},
    {"元", 1000},
    {"元整", 1000},
    {"微信收费", 1000},
    {"支付宝收费", 1200},
    {"收费成功", 800},
    {"微信成功退款", 1500},
    {"支付宝成功退款", 2000},
};

// Reads four little-endian bytes. Each byte is cast through unsigned char first so that bytes of
// 0x80 and above do not sign-extend. The caller must make sure at + 4 does not pass the end of b.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The same for two bytes. The caller converts the result to int16_t for samples.
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

struct Wav {
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

/// Reads the chunks of a RIFF WAVE file; false when it is not one.
bool read_wav(const std::string& path, Wav& wav) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read into memory. A file that cannot be opened gives an empty string,
    // which the size check below turns into false.
    const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    bool have_format = false, have_data = false;
    // The loop runs only while a full 8-byte chunk header remains, so trailing bytes shorter than
    // a header are ignored.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = le32(b, at + 4);
        // A chunk that claims more bytes than the file has makes the file unreadable, rather than
        // reading past the end.
        if (at + 8 + size > b.size()) return false;
        // Fixed offsets from the chunk body: format at 0, channels at 2, rate at 4, and bits per
        // sample at 14, after byte rate and block align.
        if (id == "fmt " && size >= 16) {
            wav.format = le16(b, at + 8);
            wav.channels = le16(b, at + 10);
            wav.rate = le32(b, at + 12);
            wav.bits = le16(b, at + 22);
            have_format = true;
        } else if (id == "data") {
            // Every two bytes make one sample. An odd last byte is dropped.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le16(b, at + 8 + i)));
            have_data = true;
        }
        // RIFF pads chunks of odd size with one byte: a chunk of size 7 moves `at` on by 16.
        at += 8 + size + (size & 1);
    }
    return have_format && have_data;
}

TEST(VoicePieces, EveryPieceIsSpeechThatEndsWithinItsSlot) {
    for (const Piece& piece : kPieces) {
        SCOPED_TRACE(piece.name);
        Wav wav;
        ASSERT_TRUE(read_wav(std::string(CORVANTA_SOUND_PIECES) + "/" + piece.name + ".wav", wav));
        EXPECT_EQ(wav.format, 1);  // PCM
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.rate, 22050u);
        // Counting every sample as one frame at 22050 Hz holds only for mono, which the check
        // above requires. 11025 samples are 500 ms.
        const double ms = 1000.0 * static_cast<double>(wav.samples.size()) / 22050.0;
        EXPECT_LE(ms, piece.slot_ms);
        EXPECT_GE(ms, 150.0) << "too short to be a spoken syllable";
        int peak = 0;
        for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 16000) << "no loud enough speech";
    }
}

}  // namespace
