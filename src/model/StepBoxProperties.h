#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

// The keys of a box's settings, as a project file stores them under "box".
namespace BoxKey {
// The member holding them in a step and in a document's last settings.
inline constexpr char object[] = "box";
inline constexpr char width[] = "box.width";
inline constexpr char height[] = "box.height";
inline constexpr char cornerRadius[] = "box.corner.radius";
inline constexpr char arrow[] = "box.arrow";
inline constexpr char arrowPosition[] = "box.arrow.position";
inline constexpr char arrowAlignment[] = "box.arrow.alignment";
inline constexpr char styleFillColor[] = "box.style.fill.color";
inline constexpr char styleStrokeColor[] = "box.style.stroke.color";
inline constexpr char styleStrokeSize[] = "box.style.stroke.size";
inline constexpr char dropShadow[] = "box.drop.shadow";
inline constexpr char dropShadowX[] = "box.drop.shadow.x";
inline constexpr char dropShadowY[] = "box.drop.shadow.y";
inline constexpr char dropShadowBlur[] = "box.drop.shadow.blur";
inline constexpr char dropShadowColor[] = "box.drop.shadow.color";
inline constexpr char progressBar[] = "box.progressbar";
inline constexpr char progressBarType[] = "box.progressbar.type";
inline constexpr char progressBarSteps[] = "box.progressbar.steps";
inline constexpr char progressBarCurrentStep[] = "box.progressbar.current.step";
inline constexpr char progressBarPosition[] = "box.progressbar.position";
inline constexpr char progressBarColorComplete[] = "box.progressbar.color.complete";
inline constexpr char progressBarColorIncomplete[] = "box.progressbar.color.incomplete";
inline constexpr char progressBarAlignment[] = "box.progressbar.alignment";
inline constexpr char mediaType[] = "box.media.type";
inline constexpr char mediaWidth[] = "box.media.width";
inline constexpr char mediaCornerRadius[] = "box.media.corner.radius";
inline constexpr char mediaFile[] = "box.media.file";
inline constexpr char mediaUrl[] = "box.media.url";
inline constexpr char mediaStrokeColor[] = "box.media.stroke.color";
inline constexpr char mediaStrokeSize[] = "box.media.stroke.size";
inline constexpr char mediaAutoplay[] = "box.media.autoplay";
inline constexpr char mediaLoop[] = "box.media.loop";
inline constexpr char pulse[] = "box.pulse";
inline constexpr char pulseColor[] = "box.pulse.color";
} // namespace BoxKey

// The look of a step's box: size, corners, arrow, fill and outline, drop shadow, progress bar,
// media frame and pulse.
class StepBoxProperties : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepBoxProperties(QObject *parent = nullptr);
    // Built from a saved "box" object: the same as constructing and load(), faster.
    explicit StepBoxProperties(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepBoxProperties(const JsonNode &object, QObject *parent = nullptr);

    // Reads the "box" object itself.
    bool load(const QJsonObject &object);
    // Stores every key as an object under "box" in parent.
    bool save(QJsonObject &parent) const;

    // The ranges the editor's fields offer. A value read from a file is held to them wherever it sizes
    // something; the file keeps what it had until the user sets another value.
    static constexpr int MinSize = 100; // box width and height, media width, in pixels
    static constexpr int MaxSize = 400;
    static constexpr int MaxProgressSteps = 99; // the amount and the current step
    static constexpr int MaxMediaStrokeSize = 99;

    // The number in front of the first blank of "box.width", held to MinSize..MaxSize; 0 when that is no
    // integer.
    int widthValue() const;
    // The same for "box.height"; none when it is no integer ("auto").
    std::optional<int> heightValue() const;
    // The same for "box.media.width"; none when it is no integer.
    std::optional<int> mediaWidthValue() const;

    void setWidth(const QString &width);
    void setHeight(const QString &height);
    void setCornerRadius(int radius);
    void setArrowEnabled(bool enabled);
    void setArrowPosition(const QString &position);
    void setArrowAlignment(const QString &alignment);
    void setFillColor(const QColor &color);
    void setStrokeColor(const QColor &color);
    void setStrokeSize(int size);
    void setDropShadowEnabled(bool enabled);
    void setDropShadowX(int x);
    void setDropShadowY(int y);
    void setDropShadowBlur(int blur);
    void setDropShadowColor(const QColor &color);
    void setProgressBarEnabled(bool enabled);
    void setProgressBarType(const QString &type);
    void setProgressBarSteps(int steps);
    void setProgressBarCurrentStep(int step);
    void setProgressBarPosition(const QString &position);
    void setProgressBarAlignment(const QString &alignment);
    void setProgressBarColorComplete(const QColor &color);
    void setProgressBarColorIncomplete(const QColor &color);
    void setPulseEnabled(bool enabled);
    void setPulseColor(const QColor &color);

    bool isArrowEnabled() const;
    bool isDropShadowEnabled() const;
    bool isProgressBarEnabled() const;
    bool isPulseEnabled() const;
    QString width() const;
    QString height() const;
    QString arrowPosition() const;
    QString arrowAlignment() const;
    int cornerRadius() const;
    QColor fillColor() const;
    QColor strokeColor() const;
    int strokeSize() const;
    int dropShadowX() const;
    int dropShadowY() const;
    int dropShadowBlur() const;
    QString progressBarType() const;
    // Held to 0..MaxProgressSteps.
    int progressBarSteps() const;
    int progressBarCurrentStep() const;
    QString progressBarPosition() const;
    QString progressBarAlignment() const;
    QColor progressBarColorComplete() const;
    QColor progressBarColorIncomplete() const;
    QString mediaType() const;
    QString mediaWidth() const;
    QString mediaFile() const;
    int mediaCornerRadius() const;
    // Held to 0..MaxMediaStrokeSize.
    int mediaStrokeSize() const;
    QColor mediaStrokeColor() const;
    QColor pulseColor() const;
    // "box.drop.shadow.color" as a colour, converted when it holds colour text; invalid when it cannot be.
    QColor dropShadowColor() const;
};
