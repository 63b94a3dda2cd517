#pragma once

#include <QByteArray>
#include <QJsonObject>

// The indented text of a JSON object, byte for byte what QJsonDocument::toJson(Indented) writes, in
// a fraction of its time: the document files of large projects are written at every screen switch.
QByteArray indentedJsonText(const QJsonObject &object);
