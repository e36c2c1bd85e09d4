// These tests drive the scan page without a camera, from encoding a barcode to the answer its
// caller receives. Barcodes are drawn into images and either passed straight to the decoder or fed
// as frames through a fake source that the page obtains from a replaceable factory. The fixture
// installs that factory before a page opens and removes it afterwards. Static members on the fake
// let a test reach the instance the page created and count camera releases.
#define ZX_USE_UTF8 1
#include "pages/inventory/scan_page.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>
#include <QTest>
#include <QToolButton>

#include "pages/inventory/frame_source.h"
#include "support/test_env.h"
#include "utils/barcode_decoder.h"

namespace scan_page_test {

// A barcode picture as a camera would see it: black bars on white with a quiet zone around them.
QImage barcodeImage(ZXing::BarcodeFormat format, const std::string& text, int width, int height) {
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(format).setMargin(20).encode(text, width, height);
    // Set modules become 0 (black) and the rest 255, which suits the 8-bit grayscale image below.
    const auto matrix = ZXing::ToMatrix<uint8_t>(bits);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    // Rows go through scanLine because QImage pads each one to a multiple of four bytes; a width
    // of 401 takes 404 bytes.
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x) image.scanLine(y)[x] = matrix.get(x, y);
    return image;
}

// Pictures handed over by the test instead of a camera.
class FakeFrameSource : public FrameSource {
  public:
    // The newest instance, recorded by the constructor. It is not cleared on destruction, so read
    // it only after opening a page and use it while that page lives.
    static inline FakeFrameSource* last = nullptr;
    static inline int released = 0;
    FakeFrameSource() { last = this; }
    void start() override { started = true; }
    void stop() override {
        // Only a stop that follows a start counts, so repeated stops add one release.
        if (started) ++released;
        started = false;
    }
    bool hasTorch() const override { return true; }
    void setTorch(bool on) override { torchOn = on; }
    int cameraCount() const override { return 2; }
    void switchCamera() override { ++switches; }
    void feed(const QImage& frame) { emit frameReady(frame); }

    bool started = false;
    bool torchOn = false;
    int switches = 0;
};

class ScanPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is static and would otherwise carry over from the previous test.
        FakeFrameSource::released = 0;
        FrameSource::setFactoryForTesting([] { return std::make_unique<FakeFrameSource>(); });
        window.resize(400, 600);
        window.show();
    }
    void TearDown() override { FrameSource::setFactoryForTesting({}); }

    QWidget window;
};

TEST_F(ScanPageTest, DecodesEan13WithALeadingZeroAndCode128) {
    // All 13 digits must survive: an EAN-13 with a leading zero is also a valid 12-digit UPC-A.
    EXPECT_EQ(decodeBarcode(barcodeImage(ZXing::BarcodeFormat::EAN13, "0012345678905", 400, 160)),
              QString("0012345678905"));
    EXPECT_EQ(decodeBarcode(barcodeImage(ZXing::BarcodeFormat::Code128, "KST-750-1", 500, 160)),
              QString("KST-750-1"));
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(decodeBarcode(blank), std::nullopt);
}

TEST_F(ScanPageTest, TheFirstCodeReadClosesThePageOnceAndReleasesTheCamera) {
    struct Case {
        const char* name;
        ZXing::BarcodeFormat format;
        std::string code;
    };
    const Case cases[] = {
        {"EAN-13", ZXing::BarcodeFormat::EAN13, "0012345678905"},
        {"Code 128", ZXing::BarcodeFormat::Code128, "KST-750-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional tells whether the scan has finished, the inner one whether it
        // produced a code.
        std::optional<std::optional<QString>> answer;
        // The task starts at once and runs to its first suspension, so the page exists on the next
        // line. Pointers are passed as parameters because captures would die with the temporary
        // lambda.
        auto waiting = [](QWidget* anchor, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
            *out = co_await ScanPage::scan(anchor);
        }(&window, &answer);
        ASSERT_NE(ScanPage::current(), nullptr);
        FakeFrameSource* camera = FakeFrameSource::last;
        EXPECT_TRUE(camera->started);
        EXPECT_EQ(ScanPage::current()->geometry(), window.rect());

        QImage blank(320, 240, QImage::Format_RGB32);
        blank.fill(Qt::white);
        camera->feed(blank);  // nothing in view yet
        EXPECT_FALSE(answer);
        const QImage code = barcodeImage(c.format, c.code, 500, 160);
        camera->feed(code);
        camera->feed(code);  // still in view: no second answer
        ASSERT_TRUE(kestrova::test::spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::optional<QString>(QString::fromStdString(c.code)));
        // The page may outlast the answer, and it must be gone before the next case opens its own.
        EXPECT_TRUE(kestrova::test::spinUntil([] { return ScanPage::current() == nullptr; }));
    }
    // Two cases, one release each.
    EXPECT_EQ(FakeFrameSource::released, 2);
}

TEST_F(ScanPageTest, TheBackArrowAnswersNothingAndTheButtonsReachTheCamera) {
    std::optional<std::optional<QString>> answer;
    auto waiting = [](QWidget* anchor, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        *out = co_await ScanPage::scan(anchor);
    }(&window, &answer);
    ScanPage* page = ScanPage::current();
    ASSERT_NE(page, nullptr);
    FakeFrameSource* camera = FakeFrameSource::last;
    QTest::mouseClick(page->torchButton(), Qt::LeftButton);
    EXPECT_TRUE(camera->torchOn);
    QTest::mouseClick(page->switchButton(), Qt::LeftButton);
    EXPECT_EQ(camera->switches, 1);
    QTest::mouseClick(page->findChild<QToolButton*>("atras"), Qt::LeftButton);
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return answer.has_value(); }));
    // The scan did finish, but its inner optional is empty.
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(FakeFrameSource::released, 1);
}

}  // namespace scan_page_test
