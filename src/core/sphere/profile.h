#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace talvo {

class Settings;

// How this Talvo presents its user: the name that teammates see on the member card and a
// picture that stays on this computer. The name is the setting "TalvoProfileName"; the
// picture is "profile-picture" in talvoHome(), a 256 x 256 PNG (a JPEG when the PNG would
// be over 200,000 bytes). Both are read once, when the profile is made. Main thread only.
class Profile : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 pictureLimit = 5 * 1024 * 1024; // read no more of the file

    Profile(Settings &settings, QString file, QObject *parent = nullptr);

    // Over the application's settings and "profile-picture" in talvoHome().
    static Profile &shared();

    // The name the user gave; empty when none.
    const QString &given() const { return m_given; }
    const std::optional<QImage> &picture() const { return m_picture; }
    // The name to show: the given one, else the user's full name from the system.
    QString name() const;

    // Stores the name (trimmed) and the picture. Passing the very image the profile holds
    // leaves the file alone; nothing removes it. Throws talvo::Error when the picture can't
    // be read or written, and then nothing has changed.
    void save(const QString &name, const std::optional<QImage> &picture);

    // The bytes the picture file holds for `image`, or nothing when it cannot be encoded.
    static std::optional<QByteArray> pictureData(const QImage &image);

    // The first field of the user's GECOS entry, else the login name.
    static QString systemFullName();

Q_SIGNALS:
    void givenChanged();
    void pictureChanged();

private:
    Settings &m_settings;
    QString m_file;
    QString m_given;
    std::optional<QImage> m_picture;
};

} // namespace talvo
