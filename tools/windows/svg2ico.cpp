// Renders an SVG icon into a Windows .ico holding PNG images of the sizes
// Windows shows (16 to 256 pixels). Runs on the build machine.
//   svg2ico IN.svg OUT.ico
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

void le16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void le32(QByteArray& out, qint64 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: svg2ico IN.svg OUT.ico\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "svg2ico: cannot read %s\n", argv[1]);
        return 1;
    }
    const int groessen[] = {16, 24, 32, 48, 64, 256};
    QList<QByteArray> bilder;
    for (const int g : groessen) {
        QImage bild(g, g, QImage::Format_ARGB32);
        bild.fill(Qt::transparent);
        QPainter maler(&bild);
        svg.render(&maler);
        maler.end();
        QByteArray png;
        QBuffer puffer(&png);
        puffer.open(QIODevice::WriteOnly);
        bild.save(&puffer, "PNG");
        bilder.append(png);
    }
    // ICONDIR, one ICONDIRENTRY per image, then the images.
    QByteArray ico;
    le16(ico, 0);
    le16(ico, 1);
    le16(ico, static_cast<int>(bilder.size()));
    qint64 stelle = 6 + 16 * bilder.size();
    for (qsizetype i = 0; i < bilder.size(); ++i) {
        const int g = groessen[i];
        ico.append(static_cast<char>(g == 256 ? 0 : g)); // 0 stands for 256
        ico.append(static_cast<char>(g == 256 ? 0 : g));
        ico.append('\0'); // no palette
        ico.append('\0');
        le16(ico, 1);  // planes
        le16(ico, 32); // bits per pixel
        le32(ico, bilder[i].size());
        le32(ico, stelle);
        stelle += bilder[i].size();
    }
    for (const QByteArray& png : bilder)
        ico.append(png);
    QFile datei(QString::fromLocal8Bit(argv[2]));
    if (!datei.open(QIODevice::WriteOnly) || datei.write(ico) != ico.size()) {
        std::fprintf(stderr, "svg2ico: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
