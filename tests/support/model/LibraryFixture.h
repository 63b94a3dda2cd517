#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include "TestFiles.h"

class Document;
class DocumentPage;
class StepAction;

namespace LibraryFixture {

// Empties the library root in the temporary home and creates it again.
bool resetLibraryRoot();
// Copies a file of tests/data/documents into the library as "quillet.json", with "@MARKER@" replaced by
// the store marker.
bool installIndexFixture(const QString &fixtureName);

using TestSupport::readBytes;
using TestSupport::readJson;
bool writeBytes(const QString &path, const QByteArray &bytes);

// A step with the given order and one step-jump button per target.
StepAction *makeStep(int order, const QList<int> &jumpTargets = {});
// A screen numbered number with folder "Screen%03d" holding a marker file "page.txt" with text.
DocumentPage *addScreen(Document &document, const QString &text, const QList<StepAction *> &steps = {});

// Every step's (order, list of jump targets; "next" buttons as 0) in screen order.
QList<QPair<int, QList<int>>> stepSummary(const Document &document);

} // namespace LibraryFixture
