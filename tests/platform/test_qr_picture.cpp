// QR pictures as zbarimg, an independent reader, reads them: the text comes back whole, in the
// shop's colours at the asked size, and nothing is drawn for a text no QR code can hold.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/files.h"
#include "platform/services/qr_picture.h"
#include "support/zbar_reader.h"

namespace corvanta {
namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

/// The colour 0x00BBGGRR of pixel x, y (from the top) of a 24-bit bottom-up bitmap.
std::uint32_t pixel(const std::string& bmp, int x, int y) {
    const int width = static_cast<int>(le32(bmp, 18)), height = static_cast<int>(le32(bmp, 22));
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t at = le32(bmp, 10) + (height - 1 - y) * row_bytes + x * 3;
    return static_cast<std::uint8_t>(bmp[at + 2]) | static_cast<std::uint8_t>(bmp[at + 1]) << 8 |
           static_cast<std::uint8_t>(bmp[at]) << 16;
}

class QrPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder_template[] = "/tmp/corvanta-qr-XXXXXX";
        folder_ = mkdtemp(folder_template);
    }
    void TearDown() override {
        ::unlink(path().c_str());
        ::rmdir(folder_.c_str());
    }
    std::string path() const { return folder_ + "/code.bmp"; }
    /// What zbarimg reads in `bmp`.
    std::string read_back(const std::string& bmp) {
        EXPECT_TRUE(replace_file(path(), bmp));
        return testing::zbar_decoded(path());
    }

  private:
    std::string folder_;
};

TEST_F(QrPictureTest, TheTextComesBackWholeAtTheAskedSizeInTheShopsColours) {
    const std::vector<std::string> texts = {
        "weixin://wxpay/bizpayurl?pr=V6zD5ar",
        "weixin://wxpay/bizpayurl?pr=" + std::string(972, 'x'),  // 1,000 characters
        "a&b=c+%20 收款 🍞",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string bmp = draw_qr_bitmap(text);
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32(bmp, 18), 270u);
        EXPECT_EQ(le32(bmp, 22), 270u);
        EXPECT_EQ(read_back(bmp), text);
        // The quiet zone in the back colour; the top-left finder mark in the bar colour.
        EXPECT_EQ(pixel(bmp, 0, 0), 0xFFFFFFu);
        bool bar_seen = false;
        for (int d = 0; d < 135 && !bar_seen; ++d) bar_seen = pixel(bmp, d, d) == 0x66CC00u;
        EXPECT_TRUE(bar_seen);
    }
    QrLooks larger;
    larger.width = larger.height = 450;
    const std::string big = draw_qr_bitmap("weixin://wxpay/bizpayurl?pr=V6zD5ar", larger);
    EXPECT_EQ(le32(big, 18), 450u);
    EXPECT_EQ(read_back(big), "weixin://wxpay/bizpayurl?pr=V6zD5ar");
}

TEST_F(QrPictureTest, NothingIsDrawnForATextNoCodeCanHold) {
    EXPECT_EQ(draw_qr_bitmap(""), "");
    EXPECT_EQ(draw_qr_bitmap(std::string(4000, 'x')), "") << "beyond a version-40 code";
    QrLooks tiny;
    tiny.width = tiny.height = 20;
    EXPECT_EQ(draw_qr_bitmap("weixin://wxpay/bizpayurl?pr=V6zD5ar", tiny), "")
        << "fewer pixels than modules";
}

}  // namespace
}  // namespace corvanta
