// The shipped icon files load with Qt's own readers and hold a visible picture at every size the desktop asks for.
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QSize>
#include <QString>
#include <QTest>

namespace {

// The path is fixed at compile time by the build, so the tests read the icons of the source tree
// and do not depend on the working directory.
const QString source_dir = QStringLiteral(KELDRO_SOURCE_DIR);

// A file that cannot be opened reports no images, so the list comes back empty and the size lookup
// fails later. An image that fails to decode is appended as a null image, whose size of 0 x 0
// matches none of the sizes asked for.
QList<QImage> read_all_images(const QString& path) {
    QImageReader reader(path);
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        images.append(reader.read());
    }
    return images;
}

QImage image_of_size(const QList<QImage>& images, int size) {
    for (const QImage& image : images) {
        if (image.size() == QSize(size, size))
            return image;
    }
    return {};
}

// Counts pixels that are opaque, and those that are fully transparent, so a blank or unmasked image is caught.
struct AlphaCounts {
    int opaque = 0;
    int transparent = 0;
};

AlphaCounts count_alpha(const QImage& image) {
    // With one format for all depths, a picture stored without alpha comes out fully opaque, and
    // its transparent count stays 0.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    AlphaCounts counts;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(argb.pixel(x, y));
            // Each comparison adds 0 or 1. Partly transparent edge pixels fall into neither count,
            // so the two need not add up to the whole picture.
            counts.opaque += alpha == 255;
            counts.transparent += alpha == 0;
        }
    }
    return counts;
}

} // namespace

class TestIcon : public QObject {
    Q_OBJECT

private slots:
    void ico_holds_every_size_data();
    void ico_holds_every_size();
    void png_is_the_large_picture();
    void qicon_offers_small_and_large_sizes();
};

void TestIcon::ico_holds_every_size_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d px", size) << size;
}

void TestIcon::ico_holds_every_size() {
    QFETCH(int, size);
    const QList<QImage> images = read_all_images(source_dir + "/resources/icon.ico");
    const QImage image = image_of_size(images, size);
    QVERIFY2(!image.isNull(), qPrintable(QString("no %1 px image among %2").arg(size).arg(images.size())));
    QVERIFY(image.hasAlphaChannel());
    // The drone fills most of the square; the rounded corners stay see-through.
    const AlphaCounts counts = count_alpha(image);
    // At 16 px this asks for more than 128 of the 256 pixels.
    QVERIFY(counts.opaque > size * size / 2);
    QVERIFY(counts.transparent > 0);
    QCOMPARE(qAlpha(image.convertToFormat(QImage::Format_ARGB32).pixel(0, 0)), 0);
}

void TestIcon::png_is_the_large_picture() {
    const QImage png(source_dir + "/resources/icon.png");
    QCOMPARE(png.size(), QSize(256, 256));
    const QImage ico_256 = image_of_size(read_all_images(source_dir + "/resources/icon.ico"), 256);
    // QImage holds pictures of different formats to be unequal, so both sides are converted before
    // the pixels are compared.
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), ico_256.convertToFormat(QImage::Format_ARGB32));
}

void TestIcon::qicon_offers_small_and_large_sizes() {
    const QIcon icon(source_dir + "/resources/icon.ico");
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)), "no 16 px entry");
    QVERIFY2(sizes.contains(QSize(256, 256)), "no 256 px entry");
    QCOMPARE(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

QTEST_MAIN(TestIcon)
#include "test_icon.moc"
