#pragma once

#include <QObject>
#include <QString>

class QImage;

namespace talvo {

// The workspace picture as this computer keeps it: "sphere-logo.png" in talvoHome(), and
// beside it "sphere-logo.sha256", the server's checksum of the picture last saved. The tiles
// that show it reload on changed().
class SphereTile : public QObject
{
    Q_OBJECT
public:
    // The one object whose count every change of the picture raises.
    static SphereTile &changes();

    static QString logoFile();
    static QString checksumFile();

    // Writes the image as PNG and answers whether it was written, so that a caller records
    // the server's checksum only for a picture that is on disk. The tiles reload unless the
    // image could not be made PNG.
    static bool saveLogo(const QImage &image);
    // Deletes the picture and its checksum; a failed delete is ignored.
    static void removeLogo();

    qint64 count() const { return m_count; }

Q_SIGNALS:
    void changed();

private:
    SphereTile() = default;
    void bump();

    qint64 m_count = 0;
};

} // namespace talvo
