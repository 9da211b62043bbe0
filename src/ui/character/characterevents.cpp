/*
 * Logs each message body as text, then passes on the string under "talvo" when the body is an
 * object that has one.
 */
#include "ui/character/characterevents.h"

#include "core/platform/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvo {

void CharacterEvents::post(const QJsonValue &body)
{
    // QJsonDocument takes only objects and arrays, so plain values are described through QVariant.
    const QString described = body.isObject()
        ? QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact))
        : body.isArray() ? QString::fromUtf8(QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact))
                         : body.toVariant().toString();
    Logger::character().log(u"debug", QStringLiteral("event ") + described);
    const QJsonValue text = body.toObject().value(QStringLiteral("talvo"));
    if (body.isObject() && text.isString())
        Q_EMIT received(text.toString());
}

} // namespace talvo
